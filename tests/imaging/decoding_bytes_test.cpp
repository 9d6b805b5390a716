// The pixels a picture's decoding holds, from its header without decoding: what covers reserves
// memory by.

#include "handmade_jpeg.h"
#include "image_to_ico.h"
#include "picture.h"
#include "picture_files.h"

#include <gtest/gtest.h>
#include <QBuffer>

namespace {

using namespace kestrix;

// A 1 x 1 PNG whose header chunk says otherwise: a picture declared huge whose pixels are not
// there.
QByteArray png_declaring(quint32 width, quint32 height) {
    QByteArray bytes = encoded(noise(1, 1), "png");
    // The header chunk's data begins after the 8-byte signature, its length and its type.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i) & 0xFF);
        bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i) & 0xFF);
    }
    // Its CRC-32 (ISO 3309, as the PNG format defines it) covers the type and the data.
    quint32 crc = 0xFFFFFFFF;
    for (int i = 12; i < 29; ++i) {
        crc ^= static_cast<quint8>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (crc & 1 ? 0xEDB88320 : 0);
        }
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) {
        bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
    }
    return bytes;
}

// A picture of one colour in the given format, quick to encode at any size.
QByteArray plain(int width, int height, QImage::Format format, const char* file_format) {
    QImage image(width, height, format);
    image.fill(Qt::darkCyan);
    return encoded(image, file_format);
}

// A WebP streamed for the icon holds the file, its luma plane, two colour planes of a quarter, its
// alpha plane where it has one, and a row in RGB with its colour spread.
qint64 streamed_webp_bytes(const QByteArray& file, int width, int height, bool alpha) {
    const qint64 pixels = qint64(width) * height;
    return file.size() + pixels * (alpha ? 2 : 1) + pixels / 2 + width * (4 + 2);
}

TEST(DecodingBytes, CountsWhatTheDecoderHoldsForAnIcon) {
    const QByteArray lossy = plain(2048, 1536, QImage::Format_RGB32, "webp");
    QImage drawn(4000, 3000, QImage::Format_RGB32);
    drawn.fill(Qt::darkCyan);
    drawn.setPixel(0, 0, qRgb(255, 255, 0));
    const QByteArray lossless = webp_of(drawn, LOSSLESS_WEBP);
    QImage see_through(2048, 1536, QImage::Format_ARGB32);
    see_through.fill(QColor(0, 128, 128, 100));
    const QByteArray lossy_alpha = webp_of(see_through, 80);
    const struct {
        const char* what;
        QByteArray bytes;
        std::optional<qint64> bytes_held;
    } rows[] = {
        {"PNG, 32 bits a pixel", encoded(noise(30, 20), "png"), 30 * 20 * 4},
        {"small JPEG, whole", encoded(noise(7, 5), "jpeg"), 7 * 5 * 4},
        {"BMP", encoded(noise(3, 9), "bmp"), 3 * 9 * 4},
        // Streamed: a queue of 16 rows of 32-bit pixels, and one row of 8-bit RGBA samples.
        {"PNG declaring 16000 x 16000", png_declaring(16000, 16000), 16000 * 4 * (16 + 1)},
        // 16 bits a channel, then the 32-bit copy.
        {"16-bit PNG", plain(9, 4, QImage::Format_RGBA64, "png"), 9 * 4 * (8 + 4)},
        // One byte a pixel, then the 32-bit copy.
        {"grey JPEG", plain(6, 6, QImage::Format_Grayscale8, "jpeg"), 6 * 6 * (1 + 4)},
        // libjpeg decodes it at 4/8: 1024 x 768 keeps three times the 256 of the icon on each
        // side, 3/8 would not (576).
        {"2048 x 1536 JPEG", plain(2048, 1536, QImage::Format_RGB32, "jpeg"), 1024 * 768 * 4},
        {"1600 x 1200 JPEG, whole", plain(1600, 1200, QImage::Format_RGB32, "jpeg"),
         1600 * 1200 * 4},
        // libwebp decodes a lossless one at 2731 x 2048, eight times the icon on the shorter
        // side, and streams a lossy one; Qt's reader decodes either whole.
        {"4000 x 3000 lossless WebP", lossless,
         WEBP_BY_LIBWEBP ? 2731 * 2048 * 4 : 4000 * 3000 * 4},
        {"2048 x 1536 lossy WebP", lossy,
         WEBP_BY_LIBWEBP ? streamed_webp_bytes(lossy, 2048, 1536, false) : 2048 * 1536 * 4},
        {"2048 x 1536 lossy WebP with alpha", lossy_alpha,
         WEBP_BY_LIBWEBP ? streamed_webp_bytes(lossy_alpha, 2048, 1536, true) : 2048 * 1536 * 4},
        {"SVG", "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'/>", std::nullopt},
        {"no picture", "just text", std::nullopt},
    };
    for (const auto& row : rows) {
        QByteArray bytes = row.bytes;
        QBuffer file(&bytes);
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(decoding_bytes(file, icon_reading_size), row.bytes_held) << row.what;
        EXPECT_EQ(file.pos(), 0) << row.what;
    }
}

// Read for 64, a 384 x 384 JPEG is decoded at half (192 is three times 64), but a CMYK one is
// decoded whole: 4 bytes a pixel, and the RGB32 copy where Qt decodes it as CMYK (from 6.8).
TEST(DecodingBytes, CountsACmykJpegWhole) {
    QImage image(384, 384, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray cmyk = handmade_jpeg(image, true, 0);
    QByteArray ycbcr = handmade_jpeg(image, false, 0);
    const NeededSize for_64 = [](QSize) { return QSize(64, 64); };
    const qint64 pixels = 384 * 384;
    const qint64 copy = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0) ? pixels * 4 : 0;
    QBuffer cmyk_file(&cmyk);
    cmyk_file.open(QIODevice::ReadOnly);
    EXPECT_EQ(decoding_bytes(cmyk_file, for_64), pixels * 4 + copy);
    QBuffer ycbcr_file(&ycbcr);
    ycbcr_file.open(QIODevice::ReadOnly);
    EXPECT_EQ(decoding_bytes(ycbcr_file, for_64), 192 * 192 * 4);
}

} // namespace
