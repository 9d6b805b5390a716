/*
 * Checks how read_raster_picture turns files into pictures, and how image_to_ico fails on files it
 * cannot convert. Small builders put together raw PNG, JPEG, GIF, BMP, ICO and ICNS bytes, sound
 * or damaged on purpose. A test writes such bytes into its temporary folder, reads the file back,
 * and compares size and pixels or looks for a piece of the Failure text. Tables hold the cases,
 * and the table of bad files is run through both the reader and the conversion. A global test
 * environment raises Qt's allocation limit before the first test, which the 160 MB picture depends
 * on.
 */
#include "failure.h"
#include "ico_writer.h"
#include "image_to_ico.h"
#include "in_temp_folder.h"
#include "path_text.h"
#include "picture.h"
#include "picture_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using kestrix::Failure;
using kestrix::is_32_bit_format;
using kestrix::read_raster_picture;
using kestrix::to_path;

namespace {

// Takes unsigned values so that bytes such as 0xFF can be listed without a narrowing error. Each
// value is appended as a single char, so zeros are kept, where a plain string literal would end at
// the first one.
QByteArray bytes_of(std::initializer_list<unsigned char> values) {
    QByteArray bytes;
    for (const unsigned char value : values) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

// The CRC that PNG chunks carry, worked out bit by bit from the low end: start with all ones,
// invert at the end. The builders need it right so that a damaged file is refused for its intended
// damage and not for a bad checksum.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Through quint8 first, because char may be signed: 0xFF would otherwise widen to
        // 0xFFFFFFFF and flip the upper 24 bits as well.
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero when it is not, so the
            // polynomial is applied just for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Most significant byte first, as PNG and ICNS store numbers: 40000 is 0x9C40 and gives 00 00 9C
// 40.
QByteArray big_endian(quint32 value) {
    return bytes_of({static_cast<unsigned char>(value >> 24),
                     static_cast<unsigned char>(value >> 16),
                     static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)});
}

// The argument must begin with the four-letter chunk type. The length field counts the data alone,
// hence the 4 taken off, while the CRC covers type and data. "IEND" by itself becomes a 12-byte
// chunk of length 0.
QByteArray png_chunk(const QByteArray& type_and_data) {
    return big_endian(static_cast<quint32>(type_and_data.size() - 4)) + type_and_data +
           big_endian(crc32(type_and_data));
}

// A valid PNG header claiming width x height RGBA, with no pixels.
QByteArray png_claiming(quint32 width, quint32 height) {
    // The five bytes after the sizes are 8 bits a channel, colour type 6 (RGBA), then compression,
    // filter and interlace, all 0. The checksums are right, so the claimed size can be read and
    // judged although IDAT is empty.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           png_chunk(QByteArray("IHDR") + big_endian(width) + big_endian(height) +
                     bytes_of({8, 6, 0, 0, 0})) +
           png_chunk("IDAT") + png_chunk("IEND");
}

// 40000 x 40000 RGBA: 6.4 GB once decoded.
QByteArray huge_png() {
    return png_claiming(40000, 40000);
}

// An EXIF block whose only tag is orientation 6: turn 90 degrees clockwise to show.
QByteArray exif_rotate_90() {
    // The segment length counts its own two bytes but not the FF E1 marker: 2 + 6 for "Exif" and
    // its zeros + 26 of TIFF data = 34, or 0x22. The explicit 6 keeps the two zeros, which a
    // conversion from a C string would drop. Adding a tag means raising this length too.
    return bytes_of({0xFF, 0xE1, 0x00, 0x22}) + QByteArray("Exif\0\0", 6) +    // APP1, 34 bytes
           QByteArray("II") + bytes_of({0x2A, 0x00, 0x08, 0x00, 0x00, 0x00}) + // TIFF, IFD0 at 8
           bytes_of({0x01, 0x00}) +                                            // one entry:
           bytes_of({0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00}) + // orientation, one SHORT,
           bytes_of({0x06, 0x00, 0x00, 0x00}) +                         // 6
           bytes_of({0x00, 0x00, 0x00, 0x00});                          // no next IFD
}

// Cuts out one pixel before converting, so that looking at a corner of an 8000 x 5000 picture does
// not convert all of it. The result has straight alpha whatever the format of the image, so it
// compares directly with qRgb and qRgba values.
QRgb straight_pixel(const QImage& image, int x, int y) {
    return image.copy(x, y, 1, 1).convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
}

// fill() with a QRgb stores the value as it is, without premultiplying. That is right for the
// opaque colours and the 0 used here; a translucent colour would have to be passed already
// premultiplied.
QImage square(int side, QRgb colour) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A whole 4 x 4 PNG with a text chunk before its end that claims 2 GiB and holds 8 bytes.
QByteArray png_with_chunk_past_its_end() {
    const QByteArray png = encoded(square(4, qRgb(0, 128, 255)), "png");
    // The end chunk is the last 12 bytes: length, type, no data, CRC. The false chunk goes in
    // front of it, so the file still finishes as a whole PNG does and looking at its tail alone
    // would not show the damage.
    const QByteArray iend = png.right(12);
    return png.chopped(12) + big_endian(0x7FFFFFFF) + QByteArray("tEXtTitle\0ab", 13) + iend;
}

// 16 red, 48 green, 32 blue: the largest in the middle.
QByteArray three_size_icon() {
    // Taking the first or the last entry would give red or blue, so green proves that the sizes
    // were compared.
    return kestrix::ico_file_bytes(
        {square(16, qRgb(255, 0, 0)), square(48, qRgb(0, 255, 0)), square(32, qRgb(0, 0, 255))});
}

// Marks the bitmap of one entry as 16 bits a pixel, which Qt's ICO reader does not decode.
QByteArray with_unreadable_entry(QByteArray icon, int index) {
    // The directory starts after 6 bytes, has 16 bytes an entry, and keeps the data offset at byte
    // 12 of the entry: for index 1 that is read at 6 + 16 + 12 = 34. The index must exist, and the
    // entry must hold a bitmap rather than a PNG.
    const quint32 offset = qFromLittleEndian<quint32>(icon.constData() + 6 + 16 * index + 12);
    // Byte 14 of the bitmap header is the low byte of its bits per pixel.
    icon[offset + 14] = 16;
    return icon;
}

// The length of an entry includes its own 8 bytes of type and length, unlike the length of a PNG
// chunk.
QByteArray icns_entry(const char* type, const QByteArray& data) {
    return QByteArray(type, 4) + big_endian(static_cast<quint32>(8 + data.size())) + data;
}

// An Apple icon of PNG entries: 16 red, 128 green (or data that is no picture), 32 blue.
QByteArray three_size_icns(bool largest_readable) {
    const QByteArray body =
        icns_entry("icp4", encoded(square(16, qRgb(255, 0, 0)), "png")) +
        icns_entry("ic07", largest_readable ? encoded(square(128, qRgb(0, 255, 0)), "png")
                                            : QByteArray("\x89PNG not really", 16)) +
        icns_entry("icp5", encoded(square(32, qRgb(0, 0, 255)), "png"));
    // The total, too, counts the 8 bytes of the file header along with the entries.
    return QByteArray("icns") + big_endian(static_cast<quint32>(8 + body.size())) + body;
}

// Two frames of 1 x 1: red, then blue, looping.
QByteArray two_frame_gif() {
    const QByteArray delay = bytes_of({0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00}); // 0.1 s
    const QByteArray frame = bytes_of({0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    // In the image data the first 2 is the minimum code size, which makes 4 the clear code and 5
    // the end code. Codes are packed from the low bit up: 0x44 0x01 reads as 4, 0, 5 and 0x4C 0x01
    // as 4, 1, 5, so the frames differ in the one colour index they draw.
    return QByteArray("GIF89a") +
           bytes_of({0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00}) + // 1 x 1, global table of 2
           bytes_of({0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}) +       // red, blue
           bytes_of({0x21, 0xFF, 0x0B}) + QByteArray("NETSCAPE2.0") +
           bytes_of({0x03, 0x01, 0x00, 0x00, 0x00}) +                 // loop forever
           delay + frame + bytes_of({0x02, 0x02, 0x44, 0x01, 0x00}) + // 3-bit codes: clear, 0, end
           delay + frame + bytes_of({0x02, 0x02, 0x4C, 0x01, 0x00}) + // clear, 1, end
           bytes_of({0x3B});
}

class ReadPicture : public InTempFolder {};

TEST_F(ReadPicture, AppliesTheExifOrientation) {
    // Stored 32 x 16, red left and blue right, tagged "turn 90 degrees clockwise to show".
    QImage stored(32, 16, QImage::Format_RGB32);
    stored.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            stored.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    const QByteArray jpeg = encoded(stored, "jpeg");
    // The EXIF segment goes right after the two bytes of the start-of-image marker, ahead of
    // whatever segments the encoder wrote.
    const QString file = write_bytes(path(QStringLiteral("retrato.jpg")),
                                     jpeg.left(2) + exif_rotate_90() + jpeg.mid(2));
    // Makes sure that Qt itself sees the tag, so a failure further down is about
    // read_raster_picture and not about a badly built file.
    ASSERT_EQ(QImageReader(file).transformation(), QImageIOHandler::TransformationRotate90);

    const QImage picture = read_raster_picture(to_path(file));
    ASSERT_EQ(picture.size(), QSize(16, 32));
    // The left half, red, is now on top. JPEG is lossy, hence the margins.
    const QRgb top = straight_pixel(picture, 8, 4);
    // Rows 4 and 28 lie well away from the border at row 16, where JPEG blends the two colours.
    const QRgb bottom = straight_pixel(picture, 8, 28);
    EXPECT_GT(qRed(top), 200);
    EXPECT_LT(qBlue(top), 60);
    EXPECT_GT(qBlue(bottom), 200);
    EXPECT_LT(qRed(bottom), 60);
}

TEST_F(ReadPicture, TakesTheLargestImageOfAnIconThatDecodes) {
    struct Case {
        const char* name;
        const char* file_name;
        QByteArray bytes;
        QSize size;
        QRgb colour;
    };
    // Size and colour together tell which image was taken. With the largest one spoilt the reader
    // must fall back to the next in size, 32 x 32 blue, and not fail or settle for the 16 x 16
    // that comes first.
    for (const Case& row :
         {Case{"ico", "varios.ico", three_size_icon(), {48, 48}, qRgb(0, 255, 0)},
          Case{"ico, largest unreadable",
               "varios.ico",
               with_unreadable_entry(three_size_icon(), 1),
               {32, 32},
               qRgb(0, 0, 255)},
          Case{"icns", "varios.icns", three_size_icns(true), {128, 128}, qRgb(0, 255, 0)},
          Case{"icns, largest unreadable",
               "varios.icns",
               three_size_icns(false),
               {32, 32},
               qRgb(0, 0, 255)}}) {
        SCOPED_TRACE(row.name);
        const QString file = write_bytes(path(QString::fromLatin1(row.file_name)), row.bytes);
        const QImage picture = read_raster_picture(to_path(file));
        ASSERT_EQ(picture.size(), row.size);
        // (8, 8) is inside even the 16 x 16 image, and none of these files is lossy, so the colour
        // must match exactly.
        EXPECT_EQ(straight_pixel(picture, 8, 8), row.colour);
    }
}

TEST_F(ReadPicture, TakesTheFirstFrameOfAnAnimation) {
    const QString file = path(QStringLiteral("anima.gif"));
    write_bytes(file, two_frame_gif());
    {
        // Proves that the file really has two different frames, or the check below would mean
        // nothing. The inner block destroys the reader, and so closes the file, before
        // read_raster_picture opens it.
        QImageReader frames(file);
        ASSERT_EQ(frames.imageCount(), 2);
        ASSERT_EQ(frames.read().pixel(0, 0), qRgb(255, 0, 0));
        ASSERT_EQ(frames.read().pixel(0, 0), qRgb(0, 0, 255));
    }
    const QImage picture = read_raster_picture(to_path(file));
    ASSERT_EQ(picture.size(), QSize(1, 1));
    EXPECT_EQ(straight_pixel(picture, 0, 0), qRgb(255, 0, 0));
}

// As each program does at start-up, once for the whole test program.
class QtAllocationLimit : public testing::Environment {
public:
    void SetUp() override { kestrix::raise_qt_allocation_limit(); }
};
// Registered while globals are initialised, before the tests run. GoogleTest owns the environment
// and deletes it, so it must not be deleted here.
const testing::Environment* const QT_ALLOCATION_LIMIT =
    testing::AddGlobalTestEnvironment(new QtAllocationLimit);

TEST_F(ReadPicture, DecodesPicturesBeyondQtsDefaultAllocationLimit) {
    // 8000 x 5000 RGBA is 160 MB, more than the 128 MB Qt allows unless told otherwise.
    QImage big(8000, 5000, QImage::Format_ARGB32);
    big.fill(qRgba(10, 20, 30, 40));
    const QString file = write_bytes(path(QStringLiteral("grande.png")), encoded(big, "png"));
    // Frees the 160 MB source before the decoder needs as much again.
    big = QImage();
    const QImage picture = read_raster_picture(to_path(file));
    ASSERT_EQ(picture.size(), QSize(8000, 5000));
    // The last pixel shows that the picture was read to its end. The exact colour also demands
    // straight alpha: premultiplied at alpha 40, a 10 is stored as 2 and comes back as about 13.
    EXPECT_EQ(straight_pixel(picture, 7999, 4999), qRgba(10, 20, 30, 40));
}

// Whatever the file holds, the result is 32-bit with the colours and alpha it shows.
struct FormatCase {
    // Becomes part of the test's name, so it is limited to letters, digits and underscores.
    const char* name;
    // Both the encoder's format and the file's extension.
    const char* format;
    // Called inside the test, so no image is built while the table is being set up.
    std::function<QImage()> make;
    std::vector<QRgb> expected; // pixels of the top row, straight alpha
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& row, std::ostream* out) {
    *out << row.name;
}

class ReadPictureFormats : public ReadPicture, public testing::WithParamInterface<FormatCase> {};

TEST_P(ReadPictureFormats, GivesA32BitPicture) {
    const FormatCase& row = GetParam();
    const QString file = path(QStringLiteral("imagem.") + QString::fromLatin1(row.format));
    write_bytes(file, encoded(row.make(), row.format));
    const QImage picture = read_raster_picture(to_path(file));
    EXPECT_TRUE(is_32_bit_format(picture.format())) << picture.format();
    // ASSERT and not EXPECT: the loop indexes expected by x, and a wider picture would read past
    // its end.
    ASSERT_EQ(picture.size(), QSize(static_cast<int>(row.expected.size()), 1));
    for (int x = 0; x < picture.width(); ++x) {
        EXPECT_EQ(straight_pixel(picture, x, 0), row.expected[static_cast<std::size_t>(x)])
            << "pixel " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadPictureFormats,
    testing::Values(FormatCase{"grey_png",
                               "png",
                               [] {
                                   QImage image(2, 1, QImage::Format_Grayscale8);
                                   image.scanLine(0)[0] = 100;
                                   image.scanLine(0)[1] = 200;
                                   return image;
                               },
                               {qRgb(100, 100, 100), qRgb(200, 200, 200)}},
                    FormatCase{"palette_png_with_a_transparent_entry",
                               "png",
                               [] {
                                   QImage image(2, 1, QImage::Format_Indexed8);
                                   // Entry 0 is fully transparent, so the transparency has to
                                   // survive the step from palette to 32-bit pixels.
                                   image.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 255, 0)});
                                   image.scanLine(0)[0] = 0;
                                   image.scanLine(0)[1] = 1;
                                   return image;
                               },
                               {qRgba(0, 0, 0, 0), qRgb(0, 255, 0)}},
                    FormatCase{"sixteen_bit_png_with_alpha",
                               "png",
                               [] {
                                   QImage image(2, 1, QImage::Format_RGBA64);
                                   image.setPixelColor(0, 0,
                                                       QColor::fromRgba64(0xFFFF, 0, 0, 0xFFFF));
                                   // 0x6666 is 102 x 257, so it comes down to 8 bits as exactly
                                   // 102, the alpha expected below.
                                   image.setPixelColor(1, 0,
                                                       QColor::fromRgba64(0, 0, 0xFFFF, 0x6666));
                                   return image;
                               },
                               {qRgb(255, 0, 0), qRgba(0, 0, 255, 102)}},
                    FormatCase{"rgba_png",
                               "png",
                               [] {
                                   QImage image(2, 1, QImage::Format_ARGB32);
                                   // Chosen to survive premultiplying without rounding: at alpha
                                   // 102, 75 becomes 30 and 150 becomes 60, and both come back
                                   // exactly.
                                   image.setPixel(0, 0, qRgba(75, 0, 150, 102));
                                   image.setPixel(1, 0, qRgba(1, 2, 3, 255));
                                   return image;
                               },
                               {qRgba(75, 0, 150, 102), qRgb(1, 2, 3)}},
                    FormatCase{"bmp",
                               "bmp",
                               [] {
                                   QImage image(2, 1, QImage::Format_RGB32);
                                   image.setPixel(0, 0, qRgb(10, 20, 30));
                                   image.setPixel(1, 0, qRgb(250, 240, 230));
                                   return image;
                               },
                               {qRgb(10, 20, 30), qRgb(250, 240, 230)}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The end checks must not refuse whole JPEGs and PNGs.
TEST_F(ReadPicture, ReadsWholeJpegsAndPngsInEveryLayout) {
    const QImage source = noise(64, 64);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    for (const Case& row :
         {Case{"baseline", encoded(source, "jpeg")},
          Case{"progressive", encoded(source, "jpeg", true)},
          Case{"bytes after the end", encoded(source, "jpeg") + QByteArray("trailing bytes")},
          Case{"png", encoded(source, "png")},
          Case{"png with bytes after its end", encoded(source, "png") + QByteArray("trailing")}}) {
        SCOPED_TRACE(row.name);
        // The name has no extension, so the format has to be recognised from the bytes.
        const QString file = write_bytes(path(QStringLiteral("inteira")), row.bytes);
        EXPECT_EQ(read_raster_picture(to_path(file)).size(), QSize(64, 64));
    }
}

// The start of the file survives, so its format can still be recognised while the image data stops
// early.
QByteArray cut_in_half(const QByteArray& bytes) {
    return bytes.left(bytes.size() / 2);
}

// Lowest byte first, as ICO and BMP store numbers: 40000 in 4 bytes is 40 9C 00 00. bytes may be
// at most 4, since shifting a 32-bit value by 32 or more is undefined; with fewer, the higher
// bytes are dropped.
QByteArray little_endian(quint32 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>(value >> (8 * i) & 0xFF));
    }
    return out;
}

// An icon whose count directory entries, each claiming 16 x 16, all point at the same data.
QByteArray icon_of_entries(int count, const QByteArray& data) {
    // The count field has two bytes, so 65535 is the most entries an icon can claim.
    QByteArray icon = bytes_of({0, 0, 1, 0}) + little_endian(static_cast<quint32>(count), 2);
    // The data follows the directory directly: at 22 for one entry, at 1,048,566 for 65535. It is
    // stored once, so the file stays near 1 MB plus one picture however many entries point at it.
    const quint32 offset = 6 + 16 * static_cast<quint32>(count);
    for (int i = 0; i < count; ++i) {
        icon += bytes_of({16, 16, 0, 0, 1, 0, 32, 0}) +
                little_endian(static_cast<quint32>(data.size()), 4) + little_endian(offset, 4);
    }
    return icon + data;
}

// BITMAPFILEHEADER and BITMAPINFOHEADER, then the palette and the pixel data.
QByteArray bmp(qint32 width, qint32 height, quint16 bits, quint32 compression,
               const QByteArray& palette, const QByteArray& pixels) {
    // The file size, the pixel offset and the pixel data size are all computed from the bytes
    // given, so these fields are true and a case can lie through width and height alone. A palette
    // colour takes 4 bytes, hence the division by 4 for the colour count.
    const quint32 pixels_at = 14 + 40 + static_cast<quint32>(palette.size());
    return QByteArray("BM") + little_endian(pixels_at + static_cast<quint32>(pixels.size()), 4) +
           little_endian(0, 4) + little_endian(pixels_at, 4) + little_endian(40, 4) +
           little_endian(static_cast<quint32>(width), 4) +
           little_endian(static_cast<quint32>(height), 4) + little_endian(1, 2) +
           little_endian(bits, 2) + little_endian(compression, 4) +
           little_endian(static_cast<quint32>(pixels.size()), 4) + little_endian(0, 4) +
           little_endian(0, 4) + little_endian(static_cast<quint32>(palette.size() / 4), 4) +
           little_endian(0, 4) + palette + pixels;
}

// 4 x 2 in RLE8: four of colour 1, end of line, four of colour 2, end of bitmap.
QByteArray rle8_bmp(const QByteArray& runs) {
    // Palette colours are stored blue, green, red, 0, so the three here are black, red and blue.
    return bmp(4, 2, 8, 1, bytes_of({0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}), runs);
}

// Puts a byte between two segments, where no length accounts for it, so the decoder must skip it
// to find the next marker. The JPEG must contain the FF DB marker that is searched for.
QByteArray with_stray_byte_before_dqt(QByteArray jpeg) {
    return jpeg.insert(jpeg.indexOf("\xFF\xDB"), '\x42');
}

// Small files made to cost much or to pass for whole: each ends at once, with a picture or with
// a text that says why.
TEST_F(ReadPicture, HostileFilesEndQuicklyAndClearly) {
    struct Case {
        const char* name;
        // Called row by row, so the bytes of one file are released before the next is made.
        std::function<QByteArray()> make;
        QSize size;         // when it decodes
        const char* reason; // else part of the text
    };
    // Declared before the table because the first row captures it by reference. One flat colour
    // keeps its PNG small although it decodes to 4096 x 4096.
    const QImage plain = square(4096, qRgb(0, 128, 255));
    const Case rows[] = {
        {"65,535 icon entries pointing at one 4096 x 4096 PNG",
         [&] { return icon_of_entries(65535, encoded(plain, "png")); },
         {4096, 4096},
         nullptr},
        {"icon entry of 16 x 16 holding a 20000 x 20000 PNG",
         [] { return icon_of_entries(1, png_claiming(20000, 20000)); },
         {},
         "20000×20000"},
        // 4 × 10^18 pixels: their bytes are beyond any 64-bit count.
        {"icon entry holding a PNG that claims 2,000,000,000 x 2,000,000,000",
         [] { return icon_of_entries(1, png_claiming(2000000000, 2000000000)); },
         {},
         "2000000000×2000000000"},
        {"PNG with a chunk claiming more bytes than the file holds",
         [] { return png_with_chunk_past_its_end(); },
         {},
         "o arquivo PNG termina antes do fim da imagem"},
        {"icon entry holding that PNG",
         [] { return icon_of_entries(1, png_with_chunk_past_its_end()); },
         {},
         "o arquivo PNG termina antes do fim da imagem"},
        {"icon entry whose bitmap header claims rows it does not hold",
         [] {
             // A 40-byte header and nothing after it: 16 bytes of fields, then 24 zeros for the
             // rest. In an icon the height covers the picture and its mask, so 40000 stands for
             // 20000 rows.
             return icon_of_entries(1, little_endian(40, 4) + little_endian(20000, 4) +
                                           little_endian(40000, 4) + little_endian(1, 2) +
                                           little_endian(32, 2) + QByteArray(24, '\0'));
         },
         {},
         "nenhuma imagem legível"},
        {"truncated BMP",
         [] { return cut_in_half(encoded(noise(64, 64), "bmp")); },
         {},
         "o arquivo BMP termina antes do fim da imagem"},
        {"118-byte BMP claiming 1 x 100,000,000",
         [] { return bmp(1, 100000000, 4, 0, QByteArray(64, '\0'), {}); },
         {},
         "o arquivo BMP termina antes do fim da imagem"},
        // Run-length coded, its size says nothing of its length: one end-of-picture code.
        {"RLE8 BMP of 1 KB claiming 4 x 9,705,730",
         [] {
             // At 38,822,920 pixels this is smaller than the 8000 x 5000 picture that must decode,
             // so the limit on a side has to refuse it, not the number of pixels. 1024 bytes are a
             // full palette of 256 colours.
             return bmp(4, 9705730, 8, 1, QByteArray(1024, '\0'), bytes_of({0, 1}));
         },
         {},
         "a imagem de 4×9705730 pixels tem um lado maior que o limite de 262144 pixels"},
        {"whole RLE8 BMP",
         [] {
             return rle8_bmp(bytes_of({4, 1, 0, 0, 4, 2, 0, 1}));
         },
         {4, 2},
         nullptr},
        {"RLE8 BMP cut after its first row",
         [] {
             // The sizes in the header match the shortened data, so the cut shows just in the
             // codes: the last is an end of line, not an end of bitmap.
             return rle8_bmp(bytes_of({4, 1, 0, 0}));
         },
         {},
         "o arquivo BMP termina antes do fim da imagem"},
        // The first frame's one data block ends at byte 59; its terminator is cut off.
        {"truncated GIF",
         [] { return two_frame_gif().left(59); },
         {},
         "o arquivo GIF termina antes do fim da imagem"},
        {"JPEG with an extraneous byte before a marker",
         [] { return with_stray_byte_before_dqt(encoded(noise(64, 64), "jpeg")); },
         {64, 64},
         nullptr},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = write_bytes(path(QStringLiteral("hostil")), row.make());
        // A row without a reason must decode to its size; the others must throw a Failure that
        // contains the reason. Another type of exception is not caught here and fails the test.
        if (row.reason == nullptr) {
            EXPECT_EQ(read_raster_picture(to_path(file)).size(), row.size);
            continue;
        }
        try {
            (void)read_raster_picture(to_path(file));
            ADD_FAILURE() << "decoded";
        } catch (const Failure& error) {
            EXPECT_NE(std::string(error.what()).find(row.reason), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(ReadPicture, ReadsANameThatIsNotUtf8) {
    // Built from bytes and not from a QString, because 0xFF cannot occur in UTF-8 and would not
    // survive the conversion to text and back.
    const std::filesystem::path file = _temp.path() / std::string("foto\xFF.png");
    const QByteArray png = encoded(noise(5, 3), "png");
    write_bytes(file, png.toStdString());
    EXPECT_EQ(read_raster_picture(file).size(), QSize(5, 3));
    // A missing file with such a name must still end in a Failure, not in an error from converting
    // the name. The search stops short of the odd byte, so how it is shown is left open.
    try {
        (void)read_raster_picture(_temp.path() / std::string("sumiu\xFF.png"));
        ADD_FAILURE() << "decoded";
    } catch (const Failure& error) {
        // The name is shown as well as it can be.
        EXPECT_NE(std::string(error.what()).find("'sumiu"), std::string::npos) << error.what();
    }
}

// Files that cannot become a picture: one table for the decoder and for the whole conversion.
struct BadCase {
    const char* name;
    // UTF-8, because the accents must come out the same in the file's name and in the text.
    const char* file_name;                         // the name the text shows
    std::function<void(const QString& path)> make; // leaves nothing for a missing file
    const char* reason;                            // part of the reason when it is our own, else ""
};

void PrintTo(const BadCase& row, std::ostream* out) {
    *out << row.name;
}

// Opening the FIFO to read would wait for a writer that never comes, and /dev/zero has no end, so
// the kind of file must be checked before its content is read. chopped(12) takes off a PNG's end
// chunk and chopped(2) a JPEG's end marker, leaving the image data whole.
const BadCase BAD_CASES[] = {
    {"missing", "ausente.png", nullptr, ""},
    {"missing_with_accents", "sem título ção.png", nullptr, ""},
    {"folder", "pasta.png", [](const QString& path) { QDir().mkdir(path); }, "é uma pasta"},
#ifndef _WIN32
    {"fifo", "fila.png",
     [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }, "FIFO"},
    {"link_to_a_device", "dispositivo.png",
     [](const QString& path) { QFile::link(QStringLiteral("/dev/zero"), path); }, "dispositivo"},
#endif
    {"empty", "vazia.png", [](const QString& path) { write_bytes(path, {}); }, ""},
    {"text_named_png", "texto.png",
     [](const QString& path) { write_bytes(path, "isto não é uma imagem\n"); }, ""},
    {"truncated_png", "cortada.png",
     [](const QString& path) { write_bytes(path, cut_in_half(encoded(noise(64, 64), "png"))); },
     "PNG"},
    {"png_without_its_end_chunk", "sem_fim.png",
     [](const QString& path) { write_bytes(path, encoded(noise(64, 64), "png").chopped(12)); },
     "PNG"},
    {"truncated_jpeg", "cortada.jpg",
     [](const QString& path) { write_bytes(path, cut_in_half(encoded(noise(64, 64), "jpeg"))); },
     "JPEG"},
    {"truncated_progressive_jpeg", "progressiva.jpg",
     [](const QString& path) {
         write_bytes(path, cut_in_half(encoded(noise(64, 64), "jpeg", true)));
     },
     "JPEG"},
    {"jpeg_without_its_end_marker", "sem_fim.jpg",
     [](const QString& path) { write_bytes(path, encoded(noise(64, 64), "jpeg").chopped(2)); },
     "JPEG"},
    // Wide enough to be streamed for the icon where libwebp is the build's own.
    {"truncated_lossy_webp", "cortada.webp",
     [](const QString& path) { write_bytes(path, cut_in_half(encoded(noise(600, 300), "webp"))); },
     WEBP_BY_LIBWEBP ? "WEBP" : ""},
    {"icon_without_a_readable_image", "quebrado.ico",
     [](const QString& path) {
         // The one entry is the one spoilt, so there is no smaller image to fall back to.
         write_bytes(path, with_unreadable_entry(kestrix::ico_file_bytes({square(16, 0)}), 0));
     },
     ""},
    {"too_large", "enorme.png", [](const QString& path) { write_bytes(path, huge_png()); },
     "40000×40000"},
};

class BadPicture : public ReadPicture, public testing::WithParamInterface<BadCase> {
protected:
    QString make_file() const {
        const QString file = path(QString::fromUtf8(GetParam().file_name));
        // An empty std::function throws when called, so the rows for missing files skip this and
        // get a path where nothing exists.
        if (GetParam().make) {
            GetParam().make(file);
        }
        return file;
    }

    static void expect_text(const Failure& error) {
        const std::string text = error.what();
        const std::string start =
            std::string("Não foi possível ler a imagem '") + GetParam().file_name + "': ";
        // rfind from position 0 can match just at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ(text.rfind(start, 0), 0u) << text;
        EXPECT_GT(text.size(), start.size()) << "no reason given: " << text;
        // Searches after the prefix, which holds the file name: "dispositivo.png" would otherwise
        // satisfy the reason "dispositivo" by itself.
        EXPECT_NE(text.find(GetParam().reason, start.size()), std::string::npos) << text;
    }
};

TEST_P(BadPicture, ReadPictureFailsWithAText) {
    const QString file = make_file();
    try {
        (void)read_raster_picture(to_path(file));
        ADD_FAILURE() << "decoded";
    } catch (const Failure& error) {
        expect_text(error);
    }
}

// The conversion must pass on the reader's text unchanged in form, so the same check serves both
// tests.
TEST_P(BadPicture, ImageToIcoFailsAndWritesNothing) {
    const QString file = make_file();
    const QString icon = path(QStringLiteral("icone.ico"));
    try {
        kestrix::image_to_ico(to_path(file), to_path(icon));
        ADD_FAILURE() << "converted";
    } catch (const Failure& error) {
        expect_text(error);
    }
    // Outside the try, so it is checked whether or not the conversion threw. Not even an empty or
    // partial icon may be left behind.
    EXPECT_FALSE(QFileInfo::exists(icon));
}

// Test names must be unique and made of letters, digits and underscores, which is why the name
// field is used here and not file_name with its dots and accents.
INSTANTIATE_TEST_SUITE_P(Rows, BadPicture, testing::ValuesIn(BAD_CASES),
                         [](const testing::TestParamInfo<BadCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
