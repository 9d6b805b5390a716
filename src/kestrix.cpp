#include "kestrix.h"
#include "batch_run.h"
#include "batch_window.h"
#include "dialogs.h"
#include "path_text.h"
#include "picture.h"
#include "platform.h"
#include "qt_messages.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// kestrix --capas PASTA, kestrix --restaurar-tudo PASTA: the progress window, until it is closed.
int run_batch_window(kestrix::BatchTask task, const std::vector<std::filesystem::path>& arguments) {
    if (const QString problem = kestrix::batch_problem(arguments); !problem.isEmpty()) {
        kestrix::dialogs().show_box(nullptr, kestrix::BoxKind::WARNING, QStringLiteral("Atenção"),
                                    problem);
        return 2;
    }
    kestrix::BatchWindow window(kestrix::BatchRun::title(task));
    kestrix::BatchRun run(task, kestrix::to_qstring(arguments[1]));
    kestrix::drive(run, window);
    window.show();
    run.start();
    return QApplication::exec();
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
    // folder of that name; the arguments, a folder or a batch's option and its folder (as the file
    // managers' menus pass them), are read whole below.
    int qt_argc = std::min(argc, 1);
    QApplication app(qt_argc, argv);
    kestrix::use_portuguese_qt_messages(app);
    kestrix::raise_qt_allocation_limit();
    const auto arguments = kestrix::platform::command_line_arguments(argc, argv);
    if (!arguments.empty()) {
        if (const auto task = kestrix::batch_task(kestrix::to_qstring(arguments.front()))) {
            return run_batch_window(*task, arguments);
        }
    }
    kestrix::Kestrix window;
    if (!arguments.empty()) {
        window.use_folder(kestrix::to_qstring(arguments.front()));
    }
    window.show();
    // The window waits for an apply still at work before it goes (~Kestrix).
    return QApplication::exec();
}
