#include "apply_worker.h"

#include "apply_picture.h"
#include "failure_text.h"
#include "joined_thread.h"
#include "path_text.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrix {

namespace {

// Applies whose outcome the UI thread has not received yet.
std::atomic<int> unreported_applies{0};
// Counts the windows' closes: an apply started before one gives up its picture at once.
std::atomic<unsigned> stops{0};
std::mutex one_apply_at_a_time;

// Every apply's thread, joined once it has finished (or when the program waits for them), so
// none is still running while the program ends.
struct ApplyThread {
    JoinedThread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};
std::mutex threads_mutex;
std::vector<ApplyThread> apply_threads;

void worker(const QPointer<QObject>& receiver, ScratchIcons& scratch, const QString& folder,
            const QString& picture, const std::function<void(const ApplyOutcome&)>& report,
            const std::shared_ptr<std::atomic<bool>>& finished, unsigned stops_at_start) {
    ApplyOutcome outcome;
    {
        const std::lock_guard lock(one_apply_at_a_time);
        try {
            PictureWorker reader([stops_at_start] { return stops != stops_at_start; });
            outcome = {
                true,
                QString::fromStdString(
                    apply_picture(to_path(folder), to_path(picture), scratch, reader).text())};
        } catch (const std::exception& error) {
            outcome = {false, QString::fromStdString(failure_text(error))};
        }
    }
    // Posted to the application, which outlives any window: the window may be gone by now.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver, outcome, report] {
            --unreported_applies;
            if (receiver) {
                report(outcome);
            }
        },
        Qt::QueuedConnection);
    *finished = true;
}

} // namespace

void start_apply(QObject* receiver, ScratchIcons& scratch, const QString& folder,
                 const QString& picture, std::function<void(const ApplyOutcome&)> report) {
    ++unreported_applies;
    const std::lock_guard lock(threads_mutex);
    std::erase_if(apply_threads, [](const ApplyThread& apply) { return apply.finished->load(); });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    apply_threads.push_back(
        {start_joined_thread([receiver = QPointer<QObject>(receiver), &scratch, folder, picture,
                              report = std::move(report), finished, stops_at_start = stops.load()] {
             worker(receiver, scratch, folder, picture, report, finished, stops_at_start);
         }),
         finished});
}

void stop_applies() {
    ++stops;
}

bool apply_running() {
    return unreported_applies > 0;
}

void wait_for_applies() {
    std::vector<ApplyThread> running;
    {
        const std::lock_guard lock(threads_mutex);
        running.swap(apply_threads);
    }
    // Each thread is waited for as it goes.
    running.clear();
}

} // namespace kestrix
