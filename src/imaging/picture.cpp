#include "picture.h"

#include "failure.h"
#include "icon_entries.h"
#include "path_text.h"
#include "picture_checks.h"
#include "system_reason.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrix {

namespace {

constexpr qint64 MAX_RGBA_BYTES = qint64(1) << 30;
// In MiB. A 16-bit picture decodes to 64 bits a pixel before it becomes 32-bit, so Qt's limit is
// twice ours; ours is checked on the size before decoding and again after.
constexpr int QT_ALLOCATION_LIMIT = 2048;
// Entries of one icon tried in turn when the largest does not decode; a hostile file may hold
// thousands, each costly to decode.
constexpr std::size_t ICON_ENTRIES_TRIED = 4;

Failure read_error(const std::filesystem::path& path, const QString& reason) {
    QString name = to_qstring(path.filename());
    if (name.isEmpty()) {
        name = QDir::toNativeSeparators(to_qstring(path));
    }
    return Failure(
        QStringLiteral("Não foi possível ler a imagem '%1': %2").arg(name, reason).toStdString());
}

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

void open_picture(QFile& file, const std::filesystem::path& path) {
    require_picture_file(path);
#ifdef _WIN32
    // Windows names are UTF-16, which QString holds whole.
    file.setFileName(to_qstring(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw read_error(path, file.errorString());
    }
#else
    // Non-blocking and checked again once open: a FIFO put in the file's place after the check
    // neither blocks nor gets read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw read_error(path, system_reason(std::error_code(errno, std::generic_category())));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw read_error(path, type_reason(std::filesystem::file_type::unknown));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw read_error(path, file.errorString());
    }
#endif
}

namespace {

void check_fits(const std::filesystem::path& path, QSize size) {
    // Pixels, not bytes: sides up to INT_MAX, as an icon's PNG header may claim, would overflow.
    if (size.isValid() && qint64(size.width()) * size.height() > MAX_RGBA_BYTES / 4) {
        throw read_error(path, QStringLiteral("a imagem de %1×%2 pixels passa do limite de 1 GiB "
                                              "de memória")
                                   .arg(size.width())
                                   .arg(size.height()));
    }
}

qint64 area(const QImage& image) {
    return qint64(image.width()) * image.height();
}

QString ends_early(const QByteArray& format) {
    return QStringLiteral("o arquivo %1 termina antes do fim da imagem")
        .arg(QString::fromLatin1(format.toUpper()));
}

// The largest entry that decodes, decoded alone; a null image and the decoder's reason when none
// of the first few does.
QImage decode_icon(const std::filesystem::path& path, QIODevice& file,
                   const std::vector<IconEntry>& entries, QString& reason) {
    reason = QStringLiteral("o ícone não tem nenhuma imagem legível");
    for (std::size_t i = 0; i < std::min(entries.size(), ICON_ENTRIES_TRIED); ++i) {
        check_fits(path, entries[i].size);
        auto [bytes, format] = icon_entry_file(file, entries[i]);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!picture_is_whole(format, buffer)) {
            reason = ends_early(format);
            continue;
        }
        buffer.seek(0);
        QImageReader reader(&buffer, format);
        QImage image;
        if (reader.read(&image)) {
            return image;
        }
        reason = reader.errorString();
    }
    return {};
}

// A vector wins over any raster reading of the same file; Qt's own SVG plugin, which would follow
// the document's references to other files, is never used.
bool is_vector(QIODevice& file) {
    if (is_vector_file(file)) {
        return true;
    }
    file.seek(0);
    return QImageReader::imageFormat(&file).startsWith("svg");
}

VectorPicture read_vector(const std::filesystem::path& path, QIODevice& file) {
    try {
        return VectorPicture(file);
    } catch (const Failure& refused) {
        throw read_error(path, QString::fromUtf8(refused.what()));
    }
}

QImage decode(const std::filesystem::path& path, QIODevice& file) {
    if (const auto entries = icon_entries(file)) {
        QString reason;
        QImage icon = decode_icon(path, file, *entries, reason);
        if (icon.isNull()) {
            throw read_error(path, reason);
        }
        return icon;
    }
    // From the content alone: a name may lie, and a decoder handed the wrong file complains on
    // standard error.
    file.seek(0);
    const QByteArray format = QImageReader::imageFormat(&file);
    if (format.isEmpty()) {
        throw read_error(path, QStringLiteral("o conteúdo não é de nenhum formato de imagem "
                                              "conhecido"));
    }
    if (!picture_is_whole(format, file)) {
        throw read_error(path, ends_early(format));
    }
    file.seek(0);
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    // An Apple icon holds one picture at several sizes, the best being the largest; in other
    // formats further images are later frames or pages.
    const int count = format == "icns" ? std::max(reader.imageCount(), 1) : 1;
    QImage picture;
    for (int i = 0; i < count && (i == 0 || reader.jumpToImage(i)); ++i) {
        check_fits(path, reader.size());
        QImage image;
        // An entry the decoder cannot read (JPEG 2000 in an old ICNS file) leaves the others.
        if (reader.read(&image) && area(image) > area(picture)) {
            picture = std::move(image);
        }
    }
    if (picture.isNull()) {
        throw read_error(path, reader.errorString());
    }
    return picture;
}

QImage decode_raster(const std::filesystem::path& path, QIODevice& file) {
    QImage picture = decode(path, file);
    // Not every format tells its size before decoding.
    check_fits(path, picture.size());

    if (is_32_bit_format(picture.format())) {
        return picture;
    }
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    if (picture.isNull()) {
        throw read_error(path, QStringLiteral("falta memória para converter a imagem"));
    }
    return picture;
}

} // namespace

void require_picture_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::status(path, error).type();
    if (error) {
        throw read_error(path, system_reason(error));
    }
    if (type != std::filesystem::file_type::regular) {
        throw read_error(path, type_reason(type));
    }
}

void raise_qt_allocation_limit() {
    QImageReader::setAllocationLimit(QT_ALLOCATION_LIMIT);
}

Picture read_picture(const std::filesystem::path& path) {
    QFile file;
    open_picture(file, path);
    return read_picture(file, path);
}

Picture read_picture(QIODevice& file, const std::filesystem::path& path) {
    if (is_vector(file)) {
        return read_vector(path, file);
    }
    return decode_raster(path, file);
}

QSize picture_size(const Picture& picture) {
    return std::visit([](const auto& shown) { return shown.size(); }, picture);
}

QImage read_raster_picture(const std::filesystem::path& path) {
    QFile file;
    open_picture(file, path);
    if (is_vector(file)) {
        const VectorPicture vector = read_vector(path, file);
        check_fits(path, vector.size());
        return vector.draw(vector.size());
    }
    return decode_raster(path, file);
}

QSize declared_size(const std::filesystem::path& path) {
    QFile file;
    open_picture(file, path);
    return declared_size(file);
}

QSize declared_size(QIODevice& file) {
    QSize size;
    if (!is_vector(file)) {
        file.seek(0);
        const QByteArray format = QImageReader::imageFormat(&file);
        file.seek(0);
        size = format.isEmpty() ? QSize() : QImageReader(&file, format).size();
    }
    file.seek(0);
    return size;
}

bool is_32_bit_format(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

bool is_icon_file(const std::filesystem::path& path) {
    QFile file;
    open_picture(file, path);
    const auto entries = icon_entries(file);
    QString reason;
    return entries && !decode_icon(path, file, *entries, reason).isNull();
}

} // namespace kestrix
