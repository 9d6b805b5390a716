/*
 * Admits only regular files as pictures and turns each refusal into a Failure naming the file.
 * open_picture first has require_picture_file check the path, then opens it; on POSIX it checks
 * the open descriptor again before the QFile takes it over.
 */
#include "picture_file.h"

#include "path_text.h"
#include "system_reason.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrix {

namespace {

QString type_reason(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory:
        return QStringLiteral("é uma pasta, não um arquivo de imagem");
    case std::filesystem::file_type::fifo:
        return QStringLiteral("é um FIFO (pipe), não um arquivo de imagem");
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
        return QStringLiteral("é um dispositivo, não um arquivo de imagem");
    case std::filesystem::file_type::socket:
        return QStringLiteral("é um socket, não um arquivo de imagem");
    default:
        return QStringLiteral("não é um arquivo comum");
    }
}

} // namespace

Failure picture_failure(const std::filesystem::path& path, const QString& reason) {
    QString name = to_qstring(path.filename());
    // A path ending in a separator, such as "fotos/", has an empty filename, so the message shows
    // the whole path.
    if (name.isEmpty()) {
        name = QDir::toNativeSeparators(to_qstring(path));
    }
    return Failure(
        QStringLiteral("Não foi possível ler a imagem '%1': %2").arg(name, reason).toStdString());
}

void require_picture_file(const std::filesystem::path& path) {
    std::error_code error;
    // status follows links, so a link to a regular file passes.
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    // Tested before the type, which on an error would only get type_reason's default text.
    if (error) {
        throw picture_failure(path, system_reason(error));
    }
    if (type != std::filesystem::file_type::regular) {
        throw picture_failure(path, type_reason(type));
    }
}

void open_picture(QFile& file, const std::filesystem::path& path) {
    require_picture_file(path);
#ifdef _WIN32
    // Windows names are UTF-16, which QString holds whole.
    file.setFileName(to_qstring(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw picture_failure(path, file.errorString());
    }
#else
    // Non-blocking and checked again once open: a FIFO put in the file's place after the check
    // neither blocks nor gets read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw picture_failure(path, system_reason(std::error_code(errno, std::generic_category())));
    }
    struct stat status {};
    // fstat asks about the descriptor, not the path, so the answer holds for the very file that
    // will be read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw picture_failure(path, type_reason(std::filesystem::file_type::unknown));
    }
    // AutoCloseHandle makes the QFile close fd from here on; until this open succeeds, fd belongs
    // to this function, so each failure closes it before throwing.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw picture_failure(path, file.errorString());
    }
#endif
}

} // namespace kestrix
