#include "kestrix.h"
#include "path_text.h"
#include "picture.h"
#include "platform.h"
#include "qt_messages.h"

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
    // Qt sees the program's name only, so none of its own options (-style, -platform, …) eats a
    // folder of that name; the one argument, a folder (Explorer's context menu passes it), is
    // read whole below.
    int qt_argc = std::min(argc, 1);
    QApplication app(qt_argc, argv);
    kestrix::use_portuguese_qt_messages(app);
    kestrix::raise_qt_allocation_limit();
    kestrix::Kestrix window;
    const auto arguments = kestrix::platform::command_line_arguments(argc, argv);
    if (!arguments.empty()) {
        window.use_folder(kestrix::to_qstring(arguments.front()));
    }
    window.show();
    // The window waits for an apply still at work before it goes (~Kestrix).
    return QApplication::exec();
}
