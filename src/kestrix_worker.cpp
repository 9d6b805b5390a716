// kestrix-worker: reads, decodes and draws the pictures the window and kestrix-cli hand it, held
// by them to a memory and a time limit, so that no picture can take them down.

#include "picture.h"
#include "picture_service.h"
#include "qt_messages.h"

#include <QGuiApplication>

int main(int, char* argv[]) {
    // Drawing an SVG's text needs a graphical application, never a screen (Windows draws without
    // one as it is).
#ifndef _WIN32
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    kestrix::raise_qt_allocation_limit();
    kestrix::use_portuguese_qt_messages(app);
    return kestrix::serve_pictures();
}
