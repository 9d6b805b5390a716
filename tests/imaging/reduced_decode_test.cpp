// Pictures read for their icon at the size the icon needs: the scaled JPEG decoding Qt's reader
// can give, and every icon size within a few levels of resampling the whole picture.

#include "handmade_jpeg.h"
#include "image_to_ico.h"
#include "in_temp_folder.h"
#include "path_text.h"
#include "picture.h"
#include "picture_files.h"
#include "random_pictures.h"
#include "reduced_decode.h"
#include "reference_lanczos.h"

#include <gtest/gtest.h>

#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

using namespace kestrix;

namespace {

// What a decoded picture may differ by from resampling the whole picture exactly.
constexpr int LEVELS = 4;

struct SizeCase {
    QSize stored;
    QSize needed;
    QSize asked; // empty: the whole picture
};

// Worked out from libjpeg's ceil(side * M / 8) and Qt's M = ceil(8 / min(side / asked)), with
// each side at least 2.5 times the one needed at a quarter and three eighths, three times at an
// eighth and a half, and M at most 4: an M is taken only where both sides divide exactly, or Qt
// would take the next M and scale again.
TEST(JpegReducedSize, TakesTheSmallestScaleQtAsksLibjpegForExactly) {
    const SizeCase rows[] = {
        {{4000, 3000}, {256, 256}, {1000, 750}},  // M = 2: 750 >= 640
        {{6000, 4000}, {256, 256}, {1500, 1000}}, // M = 2: 750 x 500 at M = 1 < 768
        {{4096, 4096}, {256, 256}, {1024, 1024}}, // M = 2: 512 < 768
        {{2560, 2560}, {256, 256}, {640, 640}},   // M = 2: 2.5 times exactly
        {{2552, 2552}, {256, 256}, {957, 957}},   // 638 < 640: M = 3
        {{6144, 6144}, {256, 256}, {768, 768}},   // M = 1: 3 times exactly
        {{6136, 6136}, {256, 256}, {1534, 1534}}, // 767 < 768: M = 2
        {{4095, 4096}, {256, 256}, {}},           // an odd side divides by 8 only whole
        {{1536, 1536}, {256, 256}, {768, 768}},   // M = 4: 576 < 640
        {{1537, 1537}, {256, 256}, {}},           // 769 asked: Qt would take 5/8 and scale again
        {{1540, 1540}, {256, 256}, {770, 770}},   // 1540 * 4 / 8 divides
        {{2048, 2048}, {256, 256}, {768, 768}},   // M = 3: 512 < 640
        {{2050, 2050}, {256, 256}, {1025, 1025}}, // 3/8 gives 768.75: 4/8
        {{1024, 1024}, {256, 256}, {}},           // half would leave 512 < 768
        {{1025, 1025}, {256, 256}, {}},
        {{511, 511}, {256, 256}, {}},
        {{512, 512}, {256, 256}, {}},
        {{513, 4096}, {256, 256}, {}},           // one side too short to shrink
        {{1, 8192}, {256, 256}, {}},             // a strip
        {{4000, 3000}, {234, 176}, {1000, 750}}, // the preview: M = 2
        {{4000, 3000}, {}, {}},                  // nothing needed: whole
    };
    for (const SizeCase& row : rows) {
        EXPECT_EQ(jpeg_reduced_size(row.stored, row.needed), row.asked)
            << row.stored.width() << " x " << row.stored.height();
    }
}

// Eight times the side needed on the axis that needs most, in the picture's proportions, rounded
// up; nothing where that is no smaller.
TEST(WebpReducedSize, KeepsEightTimesTheSideNeededInThePicturesProportions) {
    const SizeCase rows[] = {
        {{4000, 3000}, {256, 256}, {2731, 2048}}, // 2730.67 rounded up
        {{3000, 4000}, {256, 256}, {2048, 2731}},
        {{2049, 2049}, {256, 256}, {2048, 2048}},
        {{2048, 2048}, {256, 256}, {}},
        {{2047, 8000}, {256, 256}, {}},           // one side too short to shrink
        {{8000, 100}, {256, 256}, {}},            // a strip
        {{4000, 3000}, {234, 176}, {1878, 1408}}, // the preview
        {{4000, 3000}, {}, {}},
    };
    for (const SizeCase& row : rows) {
        EXPECT_EQ(webp_reduced_size(row.stored, row.needed), row.asked)
            << row.stored.width() << " x " << row.stored.height();
    }
}

// An EXIF block whose only tag is orientation 6: turn 90 degrees clockwise to show.
QByteArray exif_rotate_90() {
    const char block[] = "\xFF\xE1\x00\x22"
                         "Exif\0\0"
                         "II\x2A\x00\x08\x00\x00\x00"
                         "\x01\x00"
                         "\x12\x01\x03\x00\x01\x00\x00\x00"
                         "\x06\x00\x00\x00"
                         "\x00\x00\x00\x00";
    return QByteArray(block, sizeof(block) - 1);
}

QByteArray jpeg_of(const QImage& image, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QByteArray big_endian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray png_chunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return big_endian(quint32(data.size())) + body + big_endian(quint32(crc));
}

// Sample c of pixel (x, y).
using Samples = std::function<int(int x, int y, int c)>;

// A PNG written by hand, as Qt's writer never writes it: any colour type, 8 or 16 bits a sample
// (big-endian), more chunks before the data (tRNS), Adam7 interlacing. Each row unfiltered.
QByteArray handmade_png(QSize size, int colour_type, int channels, const Samples& sample,
                        const QByteArray& chunks, bool interlaced, int depth = 8) {
    struct Pass {
        int x0, y0, dx, dy;
    };
    const std::vector<Pass> passes =
        interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<Pass>{{0, 0, 1, 1}};
    QByteArray raw;
    for (const Pass& pass : passes) {
        if (pass.x0 >= size.width()) {
            continue;
        }
        for (int y = pass.y0; y < size.height(); y += pass.dy) {
            raw.append('\0');
            for (int x = pass.x0; x < size.width(); x += pass.dx) {
                for (int c = 0; c < channels; ++c) {
                    const int value = sample(x, y, c);
                    if (depth == 16) {
                        raw.append(char(value >> 8));
                    }
                    raw.append(char(value & 0xFF));
                }
            }
        }
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    QByteArray packed(int(packed_size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
             reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()));
    packed.truncate(int(packed_size));
    const QByteArray header = big_endian(quint32(size.width())) +
                              big_endian(quint32(size.height())) + QByteArray(1, char(depth)) +
                              QByteArray(1, char(colour_type)) + QByteArray(2, '\0') +
                              QByteArray(1, interlaced ? 1 : 0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + chunks +
           png_chunk("IDAT", packed) + png_chunk("IEND", {});
}

// A sample of the photo below, for the hand-made PNGs.
Samples photo_samples(QSize size) {
    const auto photo = std::make_shared<QImage>(photo_picture(size, false, 9));
    return [photo](int x, int y, int c) {
        const QRgb pixel = photo->pixel(x, y);
        return c == 0 ? qRed(pixel) : c == 1 ? qGreen(pixel) : qBlue(pixel);
    };
}

// Grey 77 is the clear one: the disc's edge and some noise.
QByteArray grey_png_with_clear_grey(QSize size) {
    const Samples photo = photo_samples(size);
    const auto grey = [photo](int x, int y, int) {
        return photo(x, y, 0) < 80 ? 77 : photo(x, y, 1);
    };
    return handmade_png(size, 0, 1, grey, png_chunk("tRNS", QByteArray("\0\x4D", 2)), false);
}

// A palette of 16 colours, the dark ones partly clear.
QImage palette_picture(QSize size) {
    QImage image = photo_picture(size, false, 10)
                       .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QVector<QRgb> colours = image.colorTable();
    for (QRgb& colour : colours) {
        colour = qRgba(qRed(colour), qGreen(colour), qBlue(colour), qGray(colour) < 100 ? 90 : 255);
    }
    image.setColorTable(colours);
    return image;
}

// 16 bits a sample, the low byte its own pattern, so that a reading of the high byte alone shows.
Samples deep_samples(QSize size) {
    const Samples photo = photo_samples(size);
    return [photo](int x, int y, int c) {
        return photo(x, y, c) << 8 | ((x * 37 + y * 11 + c * 5) & 0xFF);
    };
}

// Grey and alpha samples: the disc's edge partly clear.
Samples grey_alpha_samples(QSize size) {
    const Samples photo = photo_samples(size);
    return [photo](int x, int y, int c) {
        return c == 0 ? photo(x, y, 1) : photo(x, y, 0) < 80 ? 40 : 255;
    };
}

QByteArray little_endian_24(int value) {
    return QByteArray(1, char(value & 0xFF)) + QByteArray(1, char(value >> 8 & 0xFF)) +
           QByteArray(1, char(value >> 16 & 0xFF));
}

QByteArray riff_chunk(const char* type, const QByteArray& data) {
    QByteArray size(4, '\0');
    qToLittleEndian(quint32(data.size()), size.data());
    return QByteArray(type, 4) + size + data + QByteArray(data.size() % 2, '\0');
}

// An animated WebP of the frames (each of the same size) as Qt's writer writes them alone: their
// chunks after any VP8X header, each in an ANMF frame over the whole canvas.
QByteArray animated_webp(const std::vector<QImage>& frames) {
    const QSize size = frames.front().size();
    QByteArray header(1, char(0x10 | 0x02)); // alpha, animation
    header += QByteArray(3, '\0') + little_endian_24(size.width() - 1) +
              little_endian_24(size.height() - 1);
    QByteArray body = riff_chunk("VP8X", header) + riff_chunk("ANIM", QByteArray(6, '\0'));
    for (const QImage& frame : frames) {
        QByteArray chunks = webp_of(frame, 90).mid(12);
        if (chunks.startsWith("VP8X")) {
            chunks = chunks.mid(8 + 10);
        }
        const QByteArray placing =
            little_endian_24(0) + little_endian_24(0) + little_endian_24(size.width() - 1) +
            little_endian_24(size.height() - 1) + little_endian_24(100) + QByteArray(1, '\0');
        body += riff_chunk("ANMF", placing + chunks);
    }
    return riff_chunk("RIFF", "WEBP" + body);
}

QImage deep_picture(QSize size) {
    return photo_picture(size, true, 11).convertToFormat(QImage::Format_RGBA64);
}

enum class Read { WHOLE, REDUCED, STREAMED };

struct ReadCase {
    const char* name;
    std::function<QByteArray()> file;
    int need; // the side the picture is read for
    Read read;
    QSize decoded; // the pixels decoded, where they are
};

ReadCase lossless_webp_case(const char* name, std::function<QByteArray()> file, int need,
                            QSize stored, QSize reduced) {
    return WEBP_BY_LIBWEBP ? ReadCase{name, std::move(file), need, Read::REDUCED, reduced}
                           : ReadCase{name, std::move(file), need, Read::WHOLE, stored};
}

ReadCase streamed_webp_case(const char* name, std::function<QByteArray()> file, int need,
                            QSize stored) {
    return ReadCase{name, std::move(file), need, WEBP_BY_LIBWEBP ? Read::STREAMED : Read::WHOLE,
                    stored};
}

template <int SIDE> QSize square_of(QSize /*picture*/) {
    return {SIDE, SIDE};
}

class ReadForIcon : public InTempFolder, public testing::WithParamInterface<ReadCase> {};

// Compared with the exact resampling of the whole picture as Qt's reader decodes it.
TEST_P(ReadForIcon, EverySizeStaysWithinFourLevelsOfTheWholePicture) {
    const ReadCase& row = GetParam();
    const QString file = write_bytes(path(QStringLiteral("foto")), row.file());
    const QImage whole = read_raster_picture(to_path(file));

    const Picture picture =
        read_picture(to_path(file), row.need == 256 ? icon_reading_size : square_of<64>);

    EXPECT_EQ(picture_size(picture), whole.size());
    const Read read = std::holds_alternative<PictureStream>(picture)    ? Read::STREAMED
                      : std::holds_alternative<ReducedPicture>(picture) ? Read::REDUCED
                                                                        : Read::WHOLE;
    EXPECT_EQ(read, row.read);
    if (read != Read::STREAMED) {
        EXPECT_EQ(picture_pixels(picture).size(), row.decoded);
    }
    std::vector<QSize> sizes;
    for (const int side : ICON_SIZES) {
        if (side <= row.need) {
            sizes.emplace_back(side, side);
        }
    }
    const std::vector<QImage> images = picture_images(picture, sizes);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_LE(largest_difference(images[i], reference_resample_lanczos(whole, sizes[i])),
                  LEVELS)
            << sizes[i].width();
    }
}

// Most are read for 64 pixels rather than the icon's 256, which keeps them small: the steps
// fall at three times 64 (192) for a JPEG and twice 64 (128) for a PNG.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ReadForIcon,
    testing::Values(
        ReadCase{"jpeg_1536_for_the_icon_at_half",
                 [] {
                     return jpeg_of(photo_picture({1536, 1536}, false, 1));
                 },
                 256,
                 Read::REDUCED,
                 {768, 768}},
        ReadCase{"jpeg_192_whole",
                 [] {
                     return jpeg_of(photo_picture({192, 192}, false, 2));
                 },
                 64,
                 Read::WHOLE,
                 {192, 192}},
        ReadCase{"jpeg_384_at_half",
                 [] {
                     return jpeg_of(photo_picture({384, 384}, false, 3));
                 },
                 64,
                 Read::REDUCED,
                 {192, 192}},
        ReadCase{"jpeg_383_whole",
                 [] {
                     return jpeg_of(photo_picture({383, 383}, false, 4));
                 },
                 64,
                 Read::WHOLE,
                 {383, 383}},
        ReadCase{"jpeg_768_at_quarter",
                 [] {
                     return jpeg_of(photo_picture({768, 768}, false, 5));
                 },
                 64,
                 Read::REDUCED,
                 {192, 192}},
        ReadCase{"jpeg_odd_sides_408x394",
                 [] {
                     return jpeg_of(photo_picture({408, 394}, false, 6));
                 },
                 64,
                 Read::REDUCED,
                 {204, 197}},
        ReadCase{"jpeg_progressive",
                 [] {
                     return jpeg_of(photo_picture({384, 384}, false, 7), true);
                 },
                 64,
                 Read::REDUCED,
                 {192, 192}},
        ReadCase{
            "jpeg_grey",
            [] {
                return jpeg_of(
                    photo_picture({384, 384}, false, 8).convertToFormat(QImage::Format_Grayscale8));
            },
            64,
            Read::REDUCED,
            {192, 192}},
        ReadCase{"jpeg_turned_by_exif",
                 [] {
                     const QByteArray jpeg = jpeg_of(photo_picture({640, 384}, false, 9));
                     return jpeg.left(2) + exif_rotate_90() + jpeg.mid(2);
                 },
                 64,
                 Read::REDUCED,
                 {192, 320}},
        ReadCase{"jpeg_strip_1x1024",
                 [] {
                     return jpeg_of(photo_picture({1, 1024}, false, 10));
                 },
                 64,
                 Read::WHOLE,
                 {1, 1024}},
        // Its colours multiply ink samples, which a reduced decoding averages first.
        ReadCase{"jpeg_cmyk_adobe_inverted_whole",
                 [] {
                     return handmade_jpeg(photo_picture({384, 384}, false, 18), true, 0);
                 },
                 64,
                 Read::WHOLE,
                 {384, 384}},
        ReadCase{"jpeg_restart_markers",
                 [] {
                     return handmade_jpeg(photo_picture({408, 394}, false, 19), false, 7);
                 },
                 64,
                 Read::REDUCED,
                 {204, 197}},
        // Around the steps for 64: 3/8 of 512 is 192 exactly, of 511 and 513 not.
        ReadCase{"jpeg_511_whole",
                 [] {
                     return jpeg_of(photo_picture({511, 511}, false, 20));
                 },
                 64,
                 Read::WHOLE,
                 {511, 511}},
        ReadCase{"jpeg_512_at_three_eighths",
                 [] {
                     return jpeg_of(photo_picture({512, 512}, false, 21));
                 },
                 64,
                 Read::REDUCED,
                 {192, 192}},
        ReadCase{"jpeg_513_whole",
                 [] {
                     return jpeg_of(photo_picture({513, 513}, false, 22));
                 },
                 64,
                 Read::WHOLE,
                 {513, 513}},
        ReadCase{"jpeg_1024_at_quarter",
                 [] {
                     return jpeg_of(photo_picture({1024, 1024}, false, 23));
                 },
                 64,
                 Read::REDUCED,
                 {256, 256}},
        ReadCase{"jpeg_1025_whole",
                 [] {
                     return jpeg_of(photo_picture({1025, 1025}, false, 24));
                 },
                 64,
                 Read::WHOLE,
                 {1025, 1025}},
        // Around the steps at 2.5 times 64 (160): a quarter and three eighths go that far, an
        // eighth not.
        ReadCase{"jpeg_640_at_quarter",
                 [] {
                     return jpeg_of(photo_picture({640, 640}, false, 32));
                 },
                 64,
                 Read::REDUCED,
                 {160, 160}},
        ReadCase{"jpeg_432_at_three_eighths",
                 [] {
                     return jpeg_of(photo_picture({432, 432}, false, 33));
                 },
                 64,
                 Read::REDUCED,
                 {162, 162}},
        ReadCase{"jpeg_1280_at_quarter_not_an_eighth",
                 [] {
                     return jpeg_of(photo_picture({1280, 1280}, false, 34));
                 },
                 64,
                 Read::REDUCED,
                 {320, 320}},
        ReadCase{"jpeg_4096x1024_at_quarter",
                 [] {
                     return jpeg_of(photo_picture({4096, 1024}, false, 25));
                 },
                 64,
                 Read::REDUCED,
                 {1024, 256}},
        ReadCase{"jpeg_4096x1536_at_an_eighth",
                 [] {
                     return jpeg_of(photo_picture({4096, 1536}, false, 28));
                 },
                 64,
                 Read::REDUCED,
                 {512, 192}},
        ReadCase{"jpeg_strip_4096x1_whole",
                 [] {
                     return jpeg_of(photo_picture({4096, 1}, false, 26));
                 },
                 64,
                 Read::WHOLE,
                 {4096, 1}},
        // For the icon's 256: 768 a side at least.
        ReadCase{"jpeg_1025_for_the_icon_whole",
                 [] {
                     return jpeg_of(photo_picture({1025, 1025}, false, 27));
                 },
                 256,
                 Read::WHOLE,
                 {1025, 1025}},
        // A lossy WebP is streamed: its colour planes are half-sized, and scaling them before
        // they become RGB comes out up to 14 levels off at sharp colour edges.
        streamed_webp_case("webp_lossy_odd_sides_streamed",
                           [] {
                               return encoded(photo_picture({1001, 777}, false, 16), "webp");
                           },
                           64, {1001, 777}),
        streamed_webp_case("webp_lossy_with_alpha_streamed",
                           [] {
                               return webp_of(photo_picture({384, 384}, true, 29), 80);
                           },
                           64, {384, 384}),
        streamed_webp_case("webp_lossy_129_streamed",
                           [] {
                               return webp_of(photo_picture({129, 100}, true, 43), 80);
                           },
                           64, {129, 100}),
        streamed_webp_case("webp_strip_4096x1_streamed",
                           [] {
                               return encoded(photo_picture({4096, 1}, false, 38), "webp");
                           },
                           64, {4096, 1}),
        streamed_webp_case("webp_lossy_for_the_icon",
                           [] {
                               return webp_of(photo_picture({1537, 1025}, false, 44), 75);
                           },
                           256, {1537, 1025}),
        ReadCase{"webp_lossy_128_whole",
                 [] {
                     return webp_of(photo_picture({128, 128}, true, 45), 80);
                 },
                 64,
                 Read::WHOLE,
                 {128, 128}},
        // A lossless one is decoded smaller by libwebp, eight times the side needed (512 for 64).
        lossless_webp_case("webp_lossless_with_alpha",
                           [] {
                               return webp_of(photo_picture({1024, 1024}, true, 17), LOSSLESS_WEBP);
                           },
                           64, {1024, 1024}, {512, 512}),
        lossless_webp_case("webp_lossless_odd_sides_1001x777",
                           [] {
                               return webp_of(photo_picture({1001, 777}, false, 35), LOSSLESS_WEBP);
                           },
                           64, {1001, 777}, {660, 512}),
        // Drawn pictures are what lossless WebP is for: at three times the side, noise came out 6
        // levels off.
        lossless_webp_case("webp_lossless_noise",
                           [] {
                               return webp_of(
                                   random_picture({1024, 768}, QImage::Format_ARGB32, 46),
                                   LOSSLESS_WEBP);
                           },
                           64, {1024, 768}, {683, 512}),
        lossless_webp_case("webp_lossless_513_at_512",
                           [] {
                               return webp_of(photo_picture({513, 513}, true, 36), LOSSLESS_WEBP);
                           },
                           64, {513, 513}, {512, 512}),
        ReadCase{"webp_lossless_512_whole",
                 [] {
                     return webp_of(photo_picture({512, 512}, true, 37), LOSSLESS_WEBP);
                 },
                 64,
                 Read::WHOLE,
                 {512, 512}},
        // The second frame, another picture, must not show; libwebp's scaling takes no animation.
        ReadCase{"webp_animated_first_frame_whole",
                 [] {
                     return animated_webp({photo_picture({384, 384}, true, 30),
                                           photo_picture({384, 384}, false, 31).mirrored()});
                 },
                 64,
                 Read::WHOLE,
                 {384, 384}},
        ReadCase{"png_128_whole",
                 [] {
                     return encoded(photo_picture({128, 128}, true, 11), "png");
                 },
                 64,
                 Read::WHOLE,
                 {128, 128}},
        ReadCase{"png_129_streamed",
                 [] {
                     return encoded(photo_picture({129, 129}, true, 12), "png");
                 },
                 64,
                 Read::STREAMED,
                 {}},
        ReadCase{"png_wide_1025x200_streamed",
                 [] {
                     return encoded(photo_picture({1025, 200}, true, 13), "png");
                 },
                 64,
                 Read::STREAMED,
                 {}},
        ReadCase{"png_16_bit",
                 [] {
                     return encoded(deep_picture({300, 200}), "png");
                 },
                 64,
                 Read::STREAMED,
                 {}},
        ReadCase{
            "png_grey",
            [] {
                return encoded(
                    photo_picture({300, 200}, false, 14).convertToFormat(QImage::Format_Grayscale8),
                    "png");
            },
            64,
            Read::STREAMED,
            {}},
        ReadCase{"png_palette_with_alpha",
                 [] {
                     return encoded(palette_picture({300, 200}), "png");
                 },
                 64,
                 Read::STREAMED,
                 {}},
        ReadCase{"png_grey_with_a_clear_grey",
                 [] {
                     return grey_png_with_clear_grey({300, 200});
                 },
                 64,
                 Read::STREAMED,
                 {}},
        ReadCase{"png_interlaced_whole",
                 [] {
                     return handmade_png({300, 200}, 2, 3, photo_samples({300, 200}), {}, true);
                 },
                 64,
                 Read::WHOLE,
                 {300, 200}},
        ReadCase{"png_16_bit_interlaced_whole",
                 [] {
                     return handmade_png({300, 200}, 2, 3, deep_samples({300, 200}), {}, true, 16);
                 },
                 64,
                 Read::WHOLE,
                 {300, 200}},
        ReadCase{
            "png_grey_with_alpha",
            [] {
                return handmade_png({300, 200}, 4, 2, grey_alpha_samples({300, 200}), {}, false);
            },
            64,
            Read::STREAMED,
            {}},
        ReadCase{"png_512_for_the_icon_whole",
                 [] {
                     return encoded(photo_picture({512, 512}, true, 32), "png");
                 },
                 256,
                 Read::WHOLE,
                 {512, 512}},
        ReadCase{"png_513_for_the_icon_streamed",
                 [] {
                     return encoded(photo_picture({513, 513}, true, 33), "png");
                 },
                 256,
                 Read::STREAMED,
                 {}},
        ReadCase{"png_strip_4096x1_for_the_icon_streamed",
                 [] {
                     return encoded(photo_picture({4096, 1}, true, 34), "png");
                 },
                 256,
                 Read::STREAMED,
                 {}},
        ReadCase{"png_strip_1x600_whole",
                 [] {
                     return encoded(photo_picture({1, 600}, true, 15), "png");
                 },
                 64,
                 Read::WHOLE,
                 {1, 600}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Grey 8 x 8 blocks, black and white in turn: libjpeg's M/8 decoding gives each block as M x M
// pixels of its own colour, where a second resampling (Qt scaling a size libjpeg did not make)
// would blur their edges.
class ReducedJpeg : public InTempFolder {};

TEST_F(ReducedJpeg, IsLibjpegsOwnDecodingWithNoSecondResampling) {
    for (const int side : {384, 512}) {
        QImage blocks(side, side, QImage::Format_Grayscale8);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                blocks.scanLine(y)[x] = (x / 8 + y / 8) % 2 == 0 ? 0 : 255;
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(100);
        writer.write(blocks);
        const QString file = write_bytes(path(QStringLiteral("blocos.jpg")), bytes);

        const Picture picture = read_picture(to_path(file), square_of<64>);

        // 384 at 4/8 and 512 at 3/8, both 192: three times 64.
        const QImage pixels = picture_pixels(picture);
        ASSERT_EQ(pixels.size(), QSize(192, 192)) << side;
        int blurred = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const int grey = qGray(pixels.pixel(x, y));
                blurred += grey > 8 && grey < 247 ? 1 : 0;
            }
        }
        EXPECT_EQ(blurred, 0) << side;
    }
}

// A still WebP decoded whole by libwebp here (where the build has it) has the pixels Qt's reader
// gives: channel order, alpha, and the colour smoothing of libwebp's whole decoding.
class WholeWebp : public InTempFolder {};

TEST_F(WholeWebp, HasThePixelsOfQtsReader) {
    const struct {
        const char* what;
        QByteArray bytes;
    } rows[] = {
        {"lossy", encoded(photo_picture({301, 203}, false, 40), "webp")},
        {"lossy with alpha", webp_of(photo_picture({301, 203}, true, 41), 80)},
        {"lossless with alpha", webp_of(photo_picture({301, 203}, true, 42), LOSSLESS_WEBP)},
    };
    for (const auto& row : rows) {
        const QString file = write_bytes(path(QStringLiteral("foto")), row.bytes);
        QImageReader reader(file, "webp");
        const QImage qt = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(qt.isNull()) << row.what;

        const QImage ours =
            read_raster_picture(to_path(file)).convertToFormat(QImage::Format_ARGB32);

        ASSERT_EQ(ours.size(), qt.size()) << row.what;
        EXPECT_EQ(largest_difference(ours, qt), 0) << row.what;
    }
}

// Each row made RGB from libwebp's planes is the row its whole decoding gives, at odd and even
// sides (where the colour samples run out) and with alpha: resampled to its own size, which leaves
// every pixel as it is, the stream gives the picture back.
TEST_F(WholeWebp, StreamedHasThePixelsOfTheWholeDecoding) {
    if (!WEBP_BY_LIBWEBP) {
        GTEST_SKIP() << "this build decodes every WebP with Qt's reader";
    }
    const QImage rows[] = {
        photo_picture({301, 203}, false, 46),
        photo_picture({300, 202}, true, 47),
        photo_picture({301, 202}, true, 48),
        photo_picture({300, 203}, false, 49),
        photo_picture({17, 1}, true, 50),
        photo_picture({2, 5}, false, 51),
        // A file long enough to reach libwebp in several parts, rows coming as they decode.
        noise(701, 501),
    };
    for (const QImage& row : rows) {
        const QSize size = row.size();
        const QString file = write_bytes(path(QStringLiteral("foto")), webp_of(row, 70));
        const Picture picture = read_picture(to_path(file), square_of<1>);
        ASSERT_TRUE(std::holds_alternative<PictureStream>(picture)) << size.width();

        const QImage streamed = picture_images(picture, {size}).front();

        const QImage whole =
            read_raster_picture(to_path(file)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(streamed.size(), whole.size());
        EXPECT_EQ(largest_difference(streamed, whole), 0) << size.width() << " x " << size.height();
    }
}

} // namespace
