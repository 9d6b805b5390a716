// kestrix-cli: the folder operations from a terminal, for scripts and machines without a desktop.

#include "folder/apply_picture.h"
#include "folder/folder_error.h"
#include "folder/folder_icon.h"
#include "folder/image_to_ico.h"
#include "folder/path_text.h"
#include "folder/qt_messages.h"

#include <cstdio>
#include <filesystem>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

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
    "Uma imagem cujo nome termina em .ico é aplicada sem conversão.\n";

void print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
}

std::string apply(const QString& folder, const QString& picture) {
    // The conversion goes to a private folder of its own, removed afterwards.
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        throw kestrix::FolderError("Não foi possível criar uma pasta temporária: " +
                                   scratch.errorString().toStdString());
    }
    return kestrix::apply_picture(folder, picture, scratch.filePath(QStringLiteral("icon.ico")));
}

std::string restore(const QString& folder) {
    const std::filesystem::path path = kestrix::to_path(folder);
    kestrix::require_folder(path);
    return kestrix::reset_folder_icon(path);
}

std::string convert(const QString& picture, const QString& icon) {
    kestrix::image_to_ico(picture, icon);
    return "Ícone gravado em '" + QDir::toNativeSeparators(icon).toStdString() + "'.";
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    kestrix::use_portuguese_qt_messages(app);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);

    if (args.size() == 1 && (command == u"--help" || command == u"-h")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    try {
        if (command == u"apply" && args.size() == 3) {
            print(stdout, apply(args[1], args[2]));
        } else if (command == u"restore" && args.size() == 2) {
            print(stdout, restore(args[1]));
        } else if (command == u"convert" && args.size() == 3) {
            print(stdout, convert(args[1], args[2]));
        } else {
            std::fputs(USAGE, stderr);
            return EXIT_USAGE;
        }
    } catch (const std::exception& error) {
        print(stderr, std::string("Erro: ") + error.what());
        return EXIT_FAILED;
    }
    return 0;
}
