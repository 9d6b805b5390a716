// kestrix-cli: the folder operations from a terminal, for scripts and machines without a desktop.

#include "commands.h"
#include "path_text.h"
#include "picture.h"
#include "qt_messages.h"

#include <cstdio>
#include <filesystem>
#include <QCoreApplication>
#include <QStringList>
#include <vector>

namespace {

// The arguments as paths. POSIX names are bytes, which argv carries unchanged whatever their
// encoding; Windows gives them whole only as UTF-16.
std::vector<std::filesystem::path> path_arguments([[maybe_unused]] int argc,
                                                  [[maybe_unused]] char* argv[]) {
    std::vector<std::filesystem::path> paths;
#ifdef _WIN32
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        paths.push_back(kestrix::to_path(argument));
    }
#else
    paths.assign(argv + 1, argv + argc);
#endif
    return paths;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    kestrix::raise_qt_allocation_limit();
    kestrix::use_portuguese_qt_messages(app);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args == QStringList{QStringLiteral("--version")}) {
        std::puts("kestrix-cli " KESTRIX_VERSION);
        return 0;
    }
    return kestrix::run_command(args, path_arguments(argc, argv));
}
