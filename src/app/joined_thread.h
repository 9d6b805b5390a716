#pragma once

#include <QThread>

#include <memory>
#include <utility>

namespace kestrix {

// A thread of Qt's own, running one function, waited for when it goes. Qt's rather than the
// standard library's: Qt adopts a foreign thread at its first Qt object, and with MinGW's thread
// runtime its clean-up of an adopted thread, at that thread's exit, can crash.
struct WaitThenDelete {
    void operator()(QThread* thread) const {
        thread->wait();
        delete thread;
    }
};
using JoinedThread = std::unique_ptr<QThread, WaitThenDelete>;

template <typename Function> JoinedThread start_joined_thread(Function&& function) {
    JoinedThread thread(QThread::create(std::forward<Function>(function)));
    thread->start();
    return thread;
}

} // namespace kestrix
