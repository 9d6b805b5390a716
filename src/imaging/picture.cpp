#include "picture.h"

#include "icon_entries.h"
#include "picture_checks.h"
#include "png_stream.h"
#include "webp_decode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <memory>
#include <utility>

namespace kestrix {

namespace {

constexpr qint64 MAX_RGBA_BYTES = qint64(1) << 30;
// In MiB. A 16-bit picture decodes to 64 bits a pixel before it becomes 32-bit, so Qt's limit is
// twice ours; ours is checked on the size before decoding and again after.
constexpr int QT_ALLOCATION_LIMIT = 2048;
// Entries of one icon tried in turn when the largest does not decode; a hostile file may hold
// thousands, each costly to decode.
constexpr std::size_t ICON_ENTRIES_TRIED = 4;

} // namespace

namespace {

// The resampler weighs every row and column of the picture for each size, so a side this long
// costs seconds however narrow the picture (a 4 × 10,000,000 BMP of 1 KB took 18 s); no photo,
// poster or panorama file comes near it.
constexpr int LONGEST_SIDE = 262144;

void check_fits(const std::filesystem::path& path, QSize size) {
    if (size.isValid() && std::max(size.width(), size.height()) > LONGEST_SIDE) {
        throw picture_failure(path, QStringLiteral("a imagem de %1×%2 pixels tem um lado maior "
                                                   "que o limite de %3 pixels")
                                        .arg(size.width())
                                        .arg(size.height())
                                        .arg(LONGEST_SIDE));
    }
    // Pixels, not bytes: sides up to INT_MAX, as an icon's PNG header may claim, would overflow.
    if (size.isValid() && qint64(size.width()) * size.height() > MAX_RGBA_BYTES / 4) {
        throw picture_failure(path,
                              QStringLiteral("a imagem de %1×%2 pixels passa do limite de 1 GiB "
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

// Qt's reader for content whose format is known. Even given a format, Qt's reader asks every
// image plugin in turn whether it reads it, loading each with its libraries, unless told the
// format is not to be guessed.
void read_as_known(QImageReader& reader) {
    reader.setAutoDetectImageFormat(false);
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
        read_as_known(reader);
        QImage image;
        if (reader.read(&image)) {
            return image;
        }
        reason = reader.errorString();
    }
    return {};
}

// The format Qt's readers know the content by. The common formats by their signatures, which no
// other format's reader claims: Qt's own detection asks every image plugin in turn, loading each
// with the libraries it needs, which costs a small picture more than its decoding.
QByteArray picture_format(QIODevice& file) {
    static const std::pair<QByteArray, QByteArray> SIGNATURES[] = {
        {QByteArray::fromHex("ffd8ff"), "jpeg"},
        {QByteArray::fromHex("89504e470d0a1a0a"), "png"},
        {"GIF87a", "gif"},
        {"GIF89a", "gif"},
        {QByteArray("II*\0", 4), "tiff"},
        {QByteArray("MM\0*", 4), "tiff"},
    };
    file.seek(0);
    const QByteArray start = file.peek(12);
    for (const auto& [signature, format] : SIGNATURES) {
        if (start.startsWith(signature)) {
            return format;
        }
    }
    if (start.startsWith("RIFF") && start.mid(8) == "WEBP") {
        return "webp";
    }
    return QImageReader::imageFormat(&file);
}

// A vector wins over any raster reading of the same file; Qt's own SVG plugin, which would follow
// the document's references to other files, is never used.
bool is_vector(QIODevice& file) {
    if (is_vector_file(file)) {
        return true;
    }
    return picture_format(file).startsWith("svg");
}

VectorPicture read_vector(const std::filesystem::path& path, QIODevice& file) {
    try {
        return VectorPicture(file);
    } catch (const Failure& refused) {
        throw picture_failure(path, QString::fromUtf8(refused.what()));
    }
}

// Whether the reader's EXIF turn swaps the picture's sides.
bool turns_sideways(QImageReader& reader) {
    return (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
}

// The picture's size as shown, from the stored size the reader gives.
QSize shown_size(QImageReader& reader) {
    return turns_sideways(reader) ? reader.size().transposed() : reader.size();
}

// Whether libjpeg's reduced decoding of the JPEG stays close to resampling the whole picture.
// Not for CMYK: its colours are products of ink samples, which the reduced transform averages
// before they are multiplied; at sharp edges that differs by 7 levels and more.
bool reduces_closely(QIODevice& file) {
    const int components = jpeg_components(file);
    file.seek(0);
    return components == 1 || components == 3;
}

// The size to decode the picture at, where its decoder makes a smaller picture itself (libjpeg
// through Qt's reader, libwebp for a lossless WebP); an invalid size where the whole picture is
// decoded.
// The reader's size and the size asked are both the stored ones, before the EXIF turn. The
// reader must not have read yet: the file is read on its own first.
QSize reduced_size(QImageReader& reader, const QByteArray& format, NeededSize needed) {
    if (needed == nullptr) {
        return {};
    }
    QIODevice& file = *reader.device();
    if (format == "jpeg" && reduces_closely(file)) {
        const bool turned = turns_sideways(reader);
        const QSize need = needed(shown_size(reader));
        return jpeg_reduced_size(reader.size(), turned ? need.transposed() : need);
    }
    if (format == "webp") {
        if (const std::optional<WebpStill> still = webp_still(file); still && still->lossless) {
            return webp_reduced_size(reader.size(), needed(reader.size()));
        }
    }
    return {};
}

// The picture decoded, at the reduced size where one is asked for, and the size of the whole.
struct Decoded final {
    QImage image;
    QSize size;
};

Decoded decode(const std::filesystem::path& path, QIODevice& file, NeededSize needed) {
    if (const auto entries = icon_entries(file)) {
        QString reason;
        QImage icon = decode_icon(path, file, *entries, reason);
        if (icon.isNull()) {
            throw picture_failure(path, reason);
        }
        const QSize size = icon.size();
        return {std::move(icon), size};
    }
    // From the content alone: a name may lie, and a decoder handed the wrong file complains on
    // standard error.
    const QByteArray format = picture_format(file);
    if (format.isEmpty()) {
        throw picture_failure(path, QStringLiteral("o conteúdo não é de nenhum formato de imagem "
                                                   "conhecido"));
    }
    if (!picture_is_whole(format, file)) {
        throw picture_failure(path, ends_early(format));
    }
    file.seek(0);
    QImageReader reader(&file, format);
    read_as_known(reader);
    reader.setAutoTransform(true);
    // An Apple icon holds one picture at several sizes, the best being the largest; in other
    // formats further images are later frames or pages.
    const int count = format == "icns" ? std::max(reader.imageCount(), 1) : 1;
    const QSize reduced = reduced_size(reader, format, needed);
    if (format == "webp" && webp_still(file)) {
        check_fits(path, reader.size());
        QImage picture = decode_webp(file, reduced.isValid() ? reduced : reader.size());
        if (picture.isNull()) {
            throw picture_failure(path, QStringLiteral("o arquivo WEBP não pôde ser decodificado"));
        }
        return {std::move(picture), reader.size()};
    }
    if (reduced.isValid()) {
        reader.setScaledSize(reduced);
    }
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
        throw picture_failure(path, reader.errorString());
    }
    const QSize size = reduced.isValid() ? shown_size(reader) : picture.size();
    return {std::move(picture), size};
}

Decoded decode_raster(const std::filesystem::path& path, QIODevice& file, NeededSize needed) {
    Decoded decoded = decode(path, file, needed);
    QImage& picture = decoded.image;
    // Not every format tells its size before decoding.
    check_fits(path, decoded.size);

    if (is_32_bit_format(picture.format())) {
        return decoded;
    }
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    if (picture.isNull()) {
        throw picture_failure(path, QStringLiteral("falta memória para converter a imagem"));
    }
    return decoded;
}

Picture as_picture(Decoded decoded) {
    if (decoded.image.size() == decoded.size) {
        return std::move(decoded.image);
    }
    return ReducedPicture{std::move(decoded.image), decoded.size};
}

// A large PNG or lossy WebP as a stream, once the checks every picture of its format gets have
// passed; nothing where it is read whole.
std::optional<PictureStream> open_stream(const std::shared_ptr<QIODevice>& file,
                                         const std::filesystem::path& path, NeededSize needed) {
    std::optional<PictureStream> stream = open_png_stream(file, path, needed);
    if (!stream) {
        stream = open_webp_stream(file, path, needed);
    }
    if (stream) {
        check_fits(path, stream->size());
        const QByteArray format = picture_format(*file);
        if (!picture_is_whole(format, *file)) {
            throw picture_failure(path, ends_early(format));
        }
    }
    file->seek(0);
    return stream;
}

Picture read_from(const std::shared_ptr<QIODevice>& file, const std::filesystem::path& path,
                  NeededSize needed) {
    if (is_vector(*file)) {
        return read_vector(path, *file);
    }
    if (std::optional<PictureStream> stream = open_stream(file, path, needed)) {
        return std::move(*stream);
    }
    return as_picture(decode_raster(path, *file, needed));
}

} // namespace

void raise_qt_allocation_limit() {
    QImageReader::setAllocationLimit(QT_ALLOCATION_LIMIT);
}

Picture read_picture(const std::filesystem::path& path) {
    return read_picture(path, nullptr);
}

Picture read_picture(const std::filesystem::path& path, NeededSize needed) {
    const auto file = std::make_shared<QFile>();
    open_picture(*file, path);
    return read_from(file, path, needed);
}

Picture read_picture(QIODevice& file, const std::filesystem::path& path, NeededSize needed) {
    // Borrowed: the caller keeps it open.
    return read_from(std::shared_ptr<QIODevice>(&file, [](QIODevice*) {}), path, needed);
}

QImage picture_pixels(const Picture& picture) {
    if (const auto* reduced = std::get_if<ReducedPicture>(&picture)) {
        return reduced->pixels;
    }
    if (const auto* image = std::get_if<QImage>(&picture)) {
        return *image;
    }
    return {};
}

QStringList left_out_of(const Picture& picture) {
    const auto* vector = std::get_if<VectorPicture>(&picture);
    return vector != nullptr ? vector->left_out() : QStringList();
}

QSize picture_size(const Picture& picture) {
    if (const auto* reduced = std::get_if<ReducedPicture>(&picture)) {
        return reduced->size;
    }
    if (const auto* vector = std::get_if<VectorPicture>(&picture)) {
        return vector->size();
    }
    if (const auto* stream = std::get_if<PictureStream>(&picture)) {
        return stream->size();
    }
    return std::get<QImage>(picture).size();
}

QImage read_raster_picture(const std::filesystem::path& path) {
    QFile file;
    open_picture(file, path);
    if (is_vector(file)) {
        const VectorPicture vector = read_vector(path, file);
        check_fits(path, vector.size());
        return vector.draw(vector.size());
    }
    return decode_raster(path, file, nullptr).image;
}

std::optional<qint64> decoding_bytes(QIODevice& file, NeededSize needed) {
    std::optional<qint64> bytes = png_stream_bytes(file, needed);
    if (!bytes) {
        bytes = webp_stream_bytes(file, needed);
    }
    if (!bytes && !is_vector(file)) {
        const QByteArray format = picture_format(file);
        file.seek(0);
        QImageReader reader(&file, format);
        read_as_known(reader);
        reader.setAutoTransform(true);
        const QSize reduced = format.isEmpty() ? QSize() : reduced_size(reader, format, needed);
        const QSize size = reduced.isValid() ? reduced : reader.size();
        if (!format.isEmpty() && size.isValid()) {
            // Qt's WebP reader tells no format before decoding; it decodes to 32 bits, as libwebp
            // does here.
            const QImage::Format decoded =
                format == "webp" ? QImage::Format_ARGB32 : reader.imageFormat();
            const qint64 pixels = qint64(size.width()) * size.height();
            const int bits = decoded == QImage::Format_Invalid
                                 ? 32
                                 : QImage::toPixelFormat(decoded).bitsPerPixel();
            bytes = (pixels * bits + 7) / 8 + (is_32_bit_format(decoded) ? 0 : pixels * 4);
        }
    }
    file.seek(0);
    return bytes;
}

bool is_32_bit_format(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

bool is_icon_file(QIODevice& file, const std::filesystem::path& path) {
    file.seek(0);
    const auto entries = icon_entries(file);
    QString reason;
    const bool decodes = entries && !decode_icon(path, file, *entries, reason).isNull();
    file.seek(0);
    return decodes;
}

} // namespace kestrix
