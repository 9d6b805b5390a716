#include "interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace kestrix {

namespace {

// The signal that ended the run, 0 while none did; lock-free, so a handler may set it.
std::atomic<int> ending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void note_signal(int signal) {
    int none = 0;
    ending_signal.compare_exchange_strong(none, signal);
}

} // namespace

void catch_interruptions() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: a write of the folder being finished is not cut short. SA_RESETHAND: a second
    // signal ends the program at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A reader gone shows as EPIPE from the write, which check_output sees.
    std::signal(SIGPIPE, SIG_IGN);
}

bool interrupted() {
    return ending_signal != 0;
}

void check_output(std::FILE* stream) {
    if (std::fflush(stream) != 0 && errno == EPIPE) {
        note_signal(SIGPIPE);
    }
}

int end_run(int status) {
    check_output(stdout);
    check_output(stderr);
    if (const int signal = ending_signal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return 128 + signal;
    }
    return status;
}

} // namespace kestrix
