#include "folder/picture.h"

#include "folder/folder_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <mutex>
#include <utility>

namespace kestrix {

namespace {

constexpr qint64 MAX_RGBA_BYTES = qint64(1) << 30;
// In MiB. A 16-bit picture decodes to 64 bits a pixel before it becomes 32-bit, so Qt's limit is
// twice ours; ours is checked on the size before decoding and again after.
constexpr int QT_ALLOCATION_LIMIT = 2048;

FolderError read_error(const QString& path, const QString& reason) {
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) {
        name = QDir::toNativeSeparators(path);
    }
    return FolderError(
        QStringLiteral("Não foi possível ler a imagem '%1': %2").arg(name, reason).toStdString());
}

void check_fits(const QString& path, QSize size) {
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > MAX_RGBA_BYTES) {
        throw read_error(path, QStringLiteral("a imagem de %1×%2 pixels passa do limite de 1 GiB "
                                              "de memória")
                                   .arg(size.width())
                                   .arg(size.height()));
    }
}

qint64 area(const QImage& image) {
    return qint64(image.width()) * image.height();
}

// libjpeg fills the missing part of a JPEG that ends early with grey and reports success, so the
// markers are walked to the end-of-image marker: segment by segment, and through the
// entropy-coded data after each start-of-scan, where 0xFF is followed by a stuffed 0x00 or a
// restart marker.
bool jpeg_reaches_end(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    const auto byte = [&data](qsizetype at) { return static_cast<quint8>(data[at]); };
    const auto is_restart = [](quint8 marker) { return marker >= 0xD0 && marker <= 0xD7; };
    qsizetype at = 2; // past the start-of-image marker
    while (at + 1 < data.size()) {
        if (byte(at) != 0xFF) {
            return false;
        }
        const quint8 marker = byte(at + 1);
        if (marker == 0xD9) {
            return true;
        }
        if (marker == 0xFF || marker == 0x01 || is_restart(marker)) {
            at += marker == 0xFF ? 1 : 2; // a fill byte, or a marker without a segment
            continue;
        }
        if (at + 3 >= data.size()) {
            return false;
        }
        at += 2 + (byte(at + 2) << 8 | byte(at + 3));
        if (marker == 0xDA) {
            while (at + 1 < data.size() &&
                   !(byte(at) == 0xFF && byte(at + 1) != 0x00 && !is_restart(byte(at + 1)))) {
                ++at;
            }
        }
    }
    return false;
}

} // namespace

QImage read_picture(const QString& path) {
    static std::once_flag limit_raised;
    std::call_once(limit_raised, [] { QImageReader::setAllocationLimit(QT_ALLOCATION_LIMIT); });

    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asked before reading: once past the header, the ICO handler no longer recognises its file.
    const QByteArray format = reader.format();
    // An icon file holds one picture at several sizes, the best being the largest; in other
    // formats further images are later frames or pages.
    const bool icon_file = format == "ico" || format == "icns";
    const int count = icon_file ? std::max(reader.imageCount(), 1) : 1;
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
    // Not every format tells its size before decoding.
    check_fits(path, picture.size());
    if (format == "jpeg" && !jpeg_reaches_end(path)) {
        throw read_error(path, QStringLiteral("o arquivo JPEG termina antes do fim da imagem"));
    }

    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
        if (picture.isNull()) {
            throw read_error(path, QStringLiteral("falta memória para converter a imagem"));
        }
        return picture;
    }
}

} // namespace kestrix
