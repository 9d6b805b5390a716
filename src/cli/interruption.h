#pragma once

#include <cstdio>

namespace kestrix {

// Ctrl-C, a request to end (SIGTERM, SIGHUP) and a reader gone from the end of a pipe end a run
// cleanly: the folders being worked on are finished, no other is begun, the scratch folder goes,
// and the program then ends the way the signal would have ended it. A second Ctrl-C ends it at
// once. On Windows the console's Ctrl-C and Ctrl-Break.

// Installs the handlers. Call once at start-up, before any thread is started.
void catch_interruptions();

// True once the run was asked to end.
bool interrupted();

// Flushes the stream; when its reader is gone, the run ends as if it had been interrupted.
void check_output(std::FILE* stream);

// The end of main: returns status, or, when the run was interrupted, ends the program the way the
// interruption would have (after everything the run made is gone). On Windows it ends the process
// itself, once the output is flushed: Qt's clean-up in the Windows loader at exit, after MinGW's
// thread runtime has gone, can hang, and every file is closed and scratch folder removed by now.
int end_run(int status);

} // namespace kestrix
