#pragma once

#include <QtGlobal>

// What a program asks kestrix-worker and what the worker answers, in the first byte of each
// request and reply.
namespace kestrix::worker_protocol {

enum Kind : quint8 { ICON = 1, PREVIEW = 2, ICON_FILE = 3, COST = 4 };
enum Answer : quint8 { DONE = 1, FAILED = 2, OUT_OF_MEMORY = 3 };

} // namespace kestrix::worker_protocol
