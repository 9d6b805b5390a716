// kestrix-cli: the folder operations from a terminal, for scripts and machines without a desktop.

#include "commands.h"
#include "interruption.h"
#include "library_lines.h"
#include "path_text.h"
#include "platform.h"
#include "qt_messages.h"
#include "version.h"

#include <cstdio>
#include <filesystem>
#include <QCoreApplication>
#include <QStringList>
#include <vector>

int main(int argc, char* argv[]) {
    kestrix::keep_library_lines_off_standard_error();
    kestrix::catch_interruptions();
    kestrix::keep_qt_notes_quiet();
    // Pictures are read and drawn in kestrix-worker, so this program needs no graphical
    // application (whose start and end cost more than a small conversion).
    // Qt sees the program's name only, so none of its own options (-platform, -reverse, …) eats a
    // folder of that name; the arguments are read whole below.
    int qt_argc = 1;
    QCoreApplication app(qt_argc, argv);
    kestrix::use_portuguese_qt_messages(app);
    const std::vector<std::filesystem::path> paths =
        kestrix::platform::command_line_arguments(argc, argv);
    QStringList args;
    for (const std::filesystem::path& path : paths) {
        args.append(kestrix::to_qstring(path));
    }
    if (args == QStringList{QStringLiteral("--version")}) {
        std::puts("kestrix-cli " KESTRIX_VERSION);
        return 0;
    }
    return kestrix::end_run(kestrix::run_command(args, paths));
}
