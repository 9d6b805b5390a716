// kestrix-cli: the folder operations from a terminal, for scripts and machines without a desktop.

#include "apply_picture.h"
#include "failure_text.h"
#include "failure.h"
#include "folder_icon.h"
#include "image_to_ico.h"
#include "path_text.h"
#include "picture.h"
#include "qt_messages.h"

#include <cstdio>
#include <filesystem>
#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "Uso:\n"
    "  kestrix-cli apply PASTA IMAGEM         aplica a imagem como ícone da pasta\n"
    "  kestrix-cli restore PASTA              devolve à pasta o ícone padrão\n"
    "  kestrix-cli convert IMAGEM SAIDA.ico   converte a imagem em um ícone de seis tamanhos\n"
    "  kestrix-cli --help                     mostra esta ajuda\n"
    "\n"
    "Um arquivo .ico que seja mesmo um ícone é aplicado sem conversão.\n";

void print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
}

std::string apply(const std::filesystem::path& folder, const std::filesystem::path& picture) {
    // The conversion goes to a private folder of its own, removed afterwards.
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        throw kestrix::Failure("Não foi possível criar uma pasta temporária: " +
                                   scratch.errorString().toStdString());
    }
    return kestrix::apply_picture(folder, picture,
                                  kestrix::to_path(scratch.filePath(QStringLiteral("icon.ico"))));
}

std::string restore(const std::filesystem::path& folder) {
    kestrix::require_folder(folder);
    return kestrix::reset_folder_icon(folder);
}

std::string convert(const std::filesystem::path& picture, const std::filesystem::path& icon) {
    kestrix::image_to_ico(picture, icon);
    return "Ícone gravado em '" + kestrix::utf8_text(std::filesystem::path(icon).make_preferred()) +
           "'.";
}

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
    const QString command = args.value(0);
    const std::vector<std::filesystem::path> paths = path_arguments(argc, argv);

    if (args.size() == 1 && (command == u"--help" || command == u"-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    try {
        if (command == u"apply" && args.size() == 3) {
            print(stdout, apply(paths[1], paths[2]));
        } else if (command == u"restore" && args.size() == 2) {
            print(stdout, restore(paths[1]));
        } else if (command == u"convert" && args.size() == 3) {
            print(stdout, convert(paths[1], paths[2]));
        } else {
            std::fputs(USAGE, stderr);
            return EXIT_USAGE;
        }
    } catch (const std::exception& error) {
        print(stderr, "Erro: " + kestrix::failure_text(error));
        return EXIT_FAILED;
    }
    return 0;
}
