#include "ico_writer.h"

#include "failure.h"
#include "ico_format.h"

#include <QtEndian>

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kestrix {

namespace {

using namespace ico_format;

constexpr quint16 BITS_PER_PIXEL = 32;

void put8(QByteArray& out, int value) {
    out.append(static_cast<char>(value));
}

void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof bytes);
}

bool fits(const QImage& image) {
    return !image.isNull() && image.width() <= LARGEST_SIDE && image.height() <= LARGEST_SIDE;
}

// A low zlib level rather than the usual 6, which took 31 to 42 ms on a photo's 256 px icon (a
// tenth of a large JPEG's whole conversion). Measured on that icon: 6 ms at 2, 8.6 at 4, for 6 %
// more bytes than 4 gives; 3 is slower than 4, and 1 saves half a millisecond more for 2 % more.
constexpr int PNG_COMPRESSION_LEVEL = 2;
// Each row filtered by the better of its difference from the left and from the row above, rather
// than trying all five filters: on icons of a photo, a transparent picture and a flat logo, 8 to
// 9 ms rather than 12 to 13 (1.7 rather than 2.9 for the logo), the photos' PNGs 0.3 % and 3.6 %
// smaller, the logo's 2 % larger.
constexpr int PNG_FILTERS = SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP;

// A directory entry stores sides in one byte, 0 meaning 256.
int side_byte(int side) {
    return side == LARGEST_SIDE ? 0 : side;
}

// By libspng rather than Qt's writer, which asks every image plugin whether it writes PNG before
// its own writer does, loading each with its libraries.
QByteArray png_stream(const QImage& image) {
    // Straight RGBA even for an opaque picture, as the entry's 32 bits a pixel promise; its rows
    // lie end to end, as libspng takes them.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(
        spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_ctx* png = context.get();
    spng_ihdr header{
        quint32(rgba.width()), quint32(rgba.height()), 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
    int error = png == nullptr || rgba.isNull() ? SPNG_EMEM
                                                : spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1);
    if (error == 0) {
        error = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, PNG_COMPRESSION_LEVEL);
    }
    if (error == 0) {
        error = spng_set_option(png, SPNG_FILTER_CHOICE, PNG_FILTERS);
    }
    if (error == 0) {
        error = spng_set_ihdr(png, &header);
    }
    if (error == 0) {
        error = spng_encode_image(png, rgba.constBits(), std::size_t(rgba.sizeInBytes()),
                                  SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    }
    std::size_t length = 0;
    void* encoded = error == 0 ? spng_get_png_buffer(png, &length, &error) : nullptr;
    if (encoded == nullptr) {
        throw Failure(QStringLiteral("Não foi possível codificar a imagem de %1×%2 em PNG: %3")
                          .arg(image.width())
                          .arg(image.height())
                          .arg(QString::fromUtf8(spng_strerror(error)))
                          .toStdString());
    }
    QByteArray bytes(static_cast<const char*>(encoded), qsizetype(length));
    std::free(encoded);
    return bytes;
}

// BITMAPINFOHEADER, then the colour rows and the AND mask, both bottom-up; the height counts both
// halves.
QByteArray bitmap_stream(const QImage& image) {
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    const int width = straight.width();
    const int height = straight.height();
    const quint32 mask_row = static_cast<quint32>((width + 31) / 32 * 4);
    const quint32 colour_bytes = static_cast<quint32>(width * height) * 4;
    const quint32 mask_bytes = mask_row * static_cast<quint32>(height);

    QByteArray out;
    out.reserve(static_cast<qsizetype>(BITMAP_INFO_SIZE + colour_bytes + mask_bytes));
    put32(out, static_cast<quint32>(BITMAP_INFO_SIZE));
    put32(out, static_cast<quint32>(width));
    put32(out, static_cast<quint32>(2 * height));
    put16(out, 1); // planes
    put16(out, BITS_PER_PIXEL);
    put32(out, 0); // BI_RGB
    put32(out, colour_bytes + mask_bytes);
    put32(out, 0); // horizontal resolution
    put32(out, 0); // vertical resolution
    put32(out, 0); // colours used
    put32(out, 0); // important colours

    QByteArray mask(static_cast<qsizetype>(mask_bytes), '\0');
    for (int row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(height - 1 - row));
        for (int x = 0; x < width; ++x) {
            put8(out, qBlue(line[x]));
            put8(out, qGreen(line[x]));
            put8(out, qRed(line[x]));
            put8(out, qAlpha(line[x]));
            if (qAlpha(line[x]) == 0) {
                mask[static_cast<qsizetype>(mask_row) * row + x / 8] |=
                    static_cast<char>(0x80 >> (x % 8));
            }
        }
    }
    out.append(mask);
    return out;
}

} // namespace

QByteArray ico_file_bytes(const std::vector<QImage>& images) {
    if (images.empty() || images.size() > 0xFFFF ||
        !std::all_of(images.begin(), images.end(), fits)) {
        throw std::invalid_argument("an icon holds 1 to 65535 images with sides of 1 to 256");
    }
    std::vector<QByteArray> streams;
    streams.reserve(images.size());
    for (const QImage& image : images) {
        const bool largest = image.width() == LARGEST_SIDE || image.height() == LARGEST_SIDE;
        streams.push_back(largest ? png_stream(image) : bitmap_stream(image));
    }

    QByteArray out;
    put16(out, 0); // reserved
    put16(out, 1); // icon, not cursor
    put16(out, static_cast<quint16>(images.size()));
    auto offset = static_cast<quint32>(DIRECTORY_SIZE + ENTRY_SIZE * qint64(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const quint32 size = static_cast<quint32>(streams[i].size());
        put8(out, side_byte(images[i].width()));
        put8(out, side_byte(images[i].height()));
        put8(out, 0);  // colour count: no palette
        put8(out, 0);  // reserved
        put16(out, 1); // planes
        put16(out, BITS_PER_PIXEL);
        put32(out, size);
        put32(out, offset);
        offset += size;
    }
    for (const QByteArray& stream : streams) {
        out.append(stream);
    }
    return out;
}

void write_ico_file(const std::filesystem::path& path, const std::vector<QImage>& images) {
    write_ico_file(path, ico_file_bytes(images));
}

} // namespace kestrix
