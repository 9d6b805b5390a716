#include "kestrix.h"
#include "qt_messages.h"
#include "picture.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>

namespace {

// Without a display Qt aborts with a message about platform plugins that tells a user nothing.
bool display_available() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    if (!display_available()) {
        std::fputs("Kestrix precisa de uma tela gráfica (DISPLAY ou WAYLAND_DISPLAY); sem ela, use "
                   "kestrix-cli.\n",
                   stderr);
        return 1;
    }
    // The program reads no command line: Qt sees the program name only, so none of its own
    // options (-style, -platform, …) applies either.
    int qt_argc = std::min(argc, 1);
    QApplication app(qt_argc, argv);
    kestrix::use_portuguese_qt_messages(app);
    kestrix::raise_qt_allocation_limit();
    kestrix::Kestrix window;
    window.show();
    // The window waits for an apply still at work before it goes (~Kestrix).
    return QApplication::exec();
}
