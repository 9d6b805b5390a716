/*
 * Builds one QGuiApplication per process through function-local statics; later calls only raise
 * the allocation limit again.
 */
#include "qt_program.h"

#include "picture.h"
#include "qt_messages.h"

#include <QGuiApplication>

namespace {

// The platform must be named before the application exists.
int arguments_for_offscreen() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kestrix::keep_qt_notes_quiet();
    return 1;
}

} // namespace

void start_qt_program() {
    // Initialised before app, which keeps references to argc and argv, so both must be static.
    static int argc = arguments_for_offscreen();
    static char name[] = "kestrix-fuzz";
    static char* argv[] = {name, nullptr};
    static const QGuiApplication app(argc, argv);
    kestrix::raise_qt_allocation_limit();
}
