#include "interruption.h"

#include <atomic>
#include <cerrno>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace kestrix {

namespace {

std::atomic<bool> ending{false};

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    // The second one is left to the system, which ends the program at once.
    return ending.exchange(true) ? FALSE : TRUE;
}

} // namespace

void catch_interruptions() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool interrupted() {
    return ending;
}

void check_output(std::FILE* stream) {
    if (std::fflush(stream) != 0 && errno == EPIPE) {
        ending = true;
    }
}

int end_run(int status) {
    check_output(stdout);
    check_output(stderr);
    // What Windows gives a console program ended by Ctrl-C.
    const int code = ending ? static_cast<int>(CONTROL_C_EXIT) : status;
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
}

} // namespace kestrix
