/*
 * Checks the icon encoder and the function that puts its bytes on disk. The first group of tests
 * works in memory: one small bitmap compared byte by byte, the directory of a six-image icon
 * walked entry by entry, and the same icon read back through Qt's ICO plugin. The second group
 * writes into a temporary folder and compares the file with what ico_file_bytes gives for the same
 * images, so it relies on the first group for the format itself. Bad images are expected as
 * std::invalid_argument, while a destination that cannot be written is expected as Failure with a
 * Portuguese text.
 */
#include "failure.h"
#include "ico_writer.h"
#include "in_temp_folder.h"
#include "path_text.h"
#include "platform.h"

#ifndef _WIN32
#include "mounted_drive.h"
#endif

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImageReader>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

using kestrix::Failure;
using kestrix::ico_file_bytes;
using kestrix::to_path;
using kestrix::write_ico_file;

namespace {

// The order matters: tests pair index i here with directory entry i and with the expected bitmap
// sizes.
constexpr int SIDES[] = {256, 128, 64, 48, 32, 16};

// Little-endian, as ICO fields are. The casts to quint8 keep a byte such as 0xFF from being
// sign-extended where char is signed, which would set the high bits of the result.
quint32 u16(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint8>(bytes[at]) | static_cast<quint8>(bytes[at + 1]) << 8;
}

// The low half comes first. u16 returns an unsigned 32-bit value, so shifting the high half by 16
// cannot overflow a signed int.
quint32 u32(const QByteArray& bytes, qsizetype at) {
    return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

// Pixels are taken row by row from the top and stored as they are, so they must already be
// premultiplied. The list needs at least width * height values, since the loop does not check for
// its end.
QImage premultiplied(int width, int height, std::initializer_list<QRgb> pixels) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    auto pixel = pixels.begin();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = *pixel++;
        }
    }
    return image;
}

// Opaque red on the left half, transparent on the right half, one pixel of half-transparent
// purple at (1, 1): straight (75, 0, 150, 102), premultiplied (30, 0, 60, 102).
QImage test_square(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side / 2; ++x) {
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(255, 0, 0, 255);
        }
    }
    // Set after the red fill, which covers (1, 1) and would otherwise overwrite it. Each channel
    // is scaled by 102 / 255: 75 becomes 30 and 150 becomes 60.
    reinterpret_cast<QRgb*>(image.scanLine(1))[1] = qRgba(30, 0, 60, 102);
    return image;
}

std::vector<QImage> six_squares() {
    std::vector<QImage> images;
    for (const int side : SIDES) {
        images.push_back(test_square(side));
    }
    return images;
}

// The image is small enough to work out by hand, yet odd enough to show the row padding of the
// mask. Undoing the premultiplication turns green 51 at alpha 51 into 255, and purple 30 and 60 at
// alpha 102 into 75 (0x4B) and 150 (0x96). The mask byte 0x20 is binary 0010 0000: the leftmost
// pixel has the highest bit, so the third pixel is the one marked.
TEST(IcoFileBytes, SmallBitmapEntryByteByByte) {
    // 3 x 2, premultiplied: red, purple at alpha 102, transparent / blue, green at alpha 51, white.
    const QImage image =
        premultiplied(3, 2,
                      {qRgba(255, 0, 0, 255), qRgba(30, 0, 60, 102), 0, qRgba(0, 0, 255, 255),
                       qRgba(0, 51, 0, 51), qRgba(255, 255, 255, 255)});
    const std::vector<unsigned char> expected{
        0x00, 0x00,             // ICONDIR: reserved
        0x01, 0x00,             // type 1, icon
        0x01, 0x00,             // one image
        0x03,                   // ICONDIRENTRY: width 3
        0x02,                   // height 2
        0x00,                   // no palette
        0x00,                   // reserved
        0x01, 0x00,             // 1 plane
        0x20, 0x00,             // 32 bits a pixel
        0x48, 0x00, 0x00, 0x00, // 72 bytes: 40 of header, 24 of colour, 8 of mask
        0x16, 0x00, 0x00, 0x00, // at offset 22: 6 + 16
        0x28, 0x00, 0x00, 0x00, // BITMAPINFOHEADER: 40 bytes
        0x03, 0x00, 0x00, 0x00, // width 3
        0x04, 0x00, 0x00, 0x00, // height 2 x 2: colour and mask
        0x01, 0x00,             // 1 plane
        0x20, 0x00,             // 32 bits a pixel
        0x00, 0x00, 0x00, 0x00, // BI_RGB
        0x20, 0x00, 0x00, 0x00, // 32 bytes of colour and mask
        0x00, 0x00, 0x00, 0x00, // no resolution
        0x00, 0x00, 0x00, 0x00, //
        0x00, 0x00, 0x00, 0x00, // no palette
        0x00, 0x00, 0x00, 0x00, //
        // Colour rows, bottom row first, BGRA with straight alpha.
        0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x33, 0xFF, 0xFF, 0xFF, 0xFF, //
        0x00, 0x00, 0xFF, 0xFF, 0x96, 0x00, 0x4B, 0x66, 0x00, 0x00, 0x00, 0x00, //
        // AND mask, bottom row first, each row padded to 32 bits; a bit is set where alpha is 0,
        // here only for the top right pixel.
        0x00, 0x00, 0x00, 0x00, //
        0x20, 0x00, 0x00, 0x00};
    const QByteArray bytes = ico_file_bytes({image});
    // Must stop the test on a mismatch, because the loop below indexes the result by the expected
    // length.
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<qsizetype>(i)]), expected[i])
            << "byte " << i;
    }
}

// Follows the offsets through the file instead of trusting each one alone: an entry has to start
// exactly where the one before it ended, and the last has to end with the file. Gaps, overlaps and
// trailing bytes would all break that chain.
TEST(IcoFileBytes, SixSizeDirectoryFollowsThePublishedFormat) {
    const QByteArray bytes = ico_file_bytes(six_squares());
    ASSERT_GE(bytes.size(), 6 + 6 * 16);
    EXPECT_EQ(u16(bytes, 0), 0u);
    EXPECT_EQ(u16(bytes, 2), 1u);
    EXPECT_EQ(u16(bytes, 4), 6u);

    // Bitmap entries: 40-byte header, side * side * 4 colour bytes, a mask row of
    // ceil(side / 32) * 4 bytes per row.
    const quint32 bitmap_sizes[] = {0,
                                    40 + 65536 + 16 * 128,
                                    40 + 16384 + 8 * 64,
                                    40 + 9216 + 8 * 48,
                                    40 + 4096 + 4 * 32,
                                    40 + 1024 + 4 * 16};
    // The first image starts right after the 6-byte header and six 16-byte entries, at byte 102.
    quint32 expected_offset = 6 + 6 * 16;
    // For side 48 the expected size is 40 + 9216 + 384: 48 * 48 * 4 colour bytes, and 48 mask rows
    // of 8 bytes, as 48 bits round up to two 32-bit words. The 0 for side 256 is not compared,
    // since that entry is a PNG whose length depends on compression.
    for (int i = 0; i < 6; ++i) {
        const qsizetype entry = 6 + 16 * i;
        const int side = SIDES[i];
        SCOPED_TRACE(side);
        // The width and height fields are one byte each, so 256 does not fit and is stored as 0.
        EXPECT_EQ(static_cast<quint8>(bytes[entry]), side == 256 ? 0 : side);
        EXPECT_EQ(static_cast<quint8>(bytes[entry + 1]), side == 256 ? 0 : side);
        EXPECT_EQ(bytes[entry + 2], 0);
        EXPECT_EQ(bytes[entry + 3], 0);
        EXPECT_EQ(u16(bytes, entry + 4), 1u);
        EXPECT_EQ(u16(bytes, entry + 6), 32u);
        const quint32 size = u32(bytes, entry + 8);
        const quint32 offset = u32(bytes, entry + 12);
        EXPECT_EQ(offset, expected_offset);
        // Guards the reads below. The offset is widened before the addition so that a huge size
        // cannot wrap round in 32 bits and pass.
        ASSERT_LE(qsizetype(offset) + size, bytes.size());
        if (side == 256) {
            // PNG signature, then IHDR: 256 x 256, 8 bits a channel, colour type 6 (RGBA).
            EXPECT_EQ(bytes.mid(offset, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
            // Eight signature bytes and a four-byte chunk length come before the chunk's name.
            EXPECT_EQ(bytes.mid(offset + 12, 4), QByteArray("IHDR"));
            // PNG numbers are big-endian, unlike the rest of the icon: 0, 0, 1, 0 is 256, once for
            // the width and once for the height.
            EXPECT_EQ(bytes.mid(offset + 16, 8), QByteArray("\0\0\1\0\0\0\1\0", 8));
            EXPECT_EQ(bytes[offset + 24], 8);
            EXPECT_EQ(bytes[offset + 25], 6);
        } else {
            EXPECT_EQ(size, bitmap_sizes[i]);
            EXPECT_EQ(u32(bytes, offset), 40u);
            EXPECT_EQ(u32(bytes, offset + 4), quint32(side));
            // The header counts the colour rows and the mask rows together, so a side of 48 is
            // stored as 96.
            EXPECT_EQ(u32(bytes, offset + 8), quint32(2 * side));
            EXPECT_EQ(u16(bytes, offset + 12), 1u);
            EXPECT_EQ(u16(bytes, offset + 14), 32u);
            EXPECT_EQ(u32(bytes, offset + 16), 0u);
        }
        // Uses the size read from the file, so the chain also holds across the PNG entry, whose
        // length is not known beforehand.
        expected_offset = offset + size;
    }
    EXPECT_EQ(expected_offset, quint32(bytes.size()));
}

// An independent reader has to find the same pixels, which catches mistakes that the hand-written
// layout checks could share with the writer.
TEST(IcoFileBytes, QtsIcoReaderReadsEverySizeWithItsAlpha) {
    QByteArray bytes = ico_file_bytes(six_squares());
    // The buffer reads from this array without owning it, so the array has to outlive it.
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const int side = SIDES[i];
        SCOPED_TRACE(side);
        ASSERT_TRUE(reader.jumpToImage(i));
        // Converting to straight alpha lets the PNG entry and the bitmap entries be compared with
        // the same values. A failed read gives a null image, which the size check then reports
        // with the reader's error.
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(side, side)) << reader.errorString().toStdString();
        EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
        EXPECT_EQ(image.pixel(side - 1, side - 1), qRgba(0, 0, 0, 0));
        // The straight form of the stored (30, 0, 60, 102); a writer that skipped the conversion
        // would show 30 and 60 here.
        EXPECT_EQ(image.pixel(1, 1), qRgba(75, 0, 150, 102));
    }
}

// The source format has no alpha channel, which could lead a PNG encoder to choose plain RGB,
// colour type 2.
TEST(IcoFileBytes, AnOpaque256ImageIsStillAnRgbaPng) {
    QImage opaque(256, 256, QImage::Format_RGB32);
    opaque.fill(qRgb(1, 2, 3));
    const QByteArray bytes = ico_file_bytes({opaque});
    // The image offset is the last field of the first directory entry, 12 bytes into it.
    const qsizetype png = u32(bytes, 6 + 12);
    ASSERT_EQ(bytes.mid(png + 12, 4), QByteArray("IHDR"));
    EXPECT_EQ(bytes[png + 24], 8);
    EXPECT_EQ(bytes[png + 25], 6) << "colour type: RGBA";
}

// Covers an empty list, a null image beside a valid one, and a side above 256 in each direction.
// The valid square shows that one bad image is enough to refuse the whole list.
TEST(IcoFileBytes, RefusesImagesAnIconCannotHold) {
    const QImage square(16, 16, QImage::Format_ARGB32);
    EXPECT_THROW(ico_file_bytes({}), std::invalid_argument);
    EXPECT_THROW(ico_file_bytes({square, QImage()}), std::invalid_argument);
    EXPECT_THROW(ico_file_bytes({QImage(257, 16, QImage::Format_ARGB32)}), std::invalid_argument);
    EXPECT_THROW(ico_file_bytes({QImage(16, 300, QImage::Format_ARGB32)}), std::invalid_argument);
}

class WriteIcoFile : public InTempFolder {};

TEST_F(WriteIcoFile, WritesTheIconBytesReplacingAnEarlierFile) {
    const QString target = path(QStringLiteral("icon.ico"));
    write_bytes(target, "an earlier, longer file that must go away entirely");
    write_ico_file(to_path(target), six_squares());
    // Comparing whole contents also proves that nothing of the earlier text remains. It needs the
    // encoder to give the same bytes for the same images on both calls.
    EXPECT_EQ(read_bytes(target), ico_file_bytes(six_squares()));
}

// Three things must hold together: the linked file keeps its text, the name is no longer a link,
// and the icon is found under that name. Writing through the link would break the first two.
TEST_F(WriteIcoFile, ReplacesALinkInsteadOfWritingThroughIt) {
    const QString victim = path(QStringLiteral("victim.txt"));
    const QString target = path(QStringLiteral("icon.ico"));
    write_bytes(victim, "keep me");
    KESTRIX_SYMLINK_OR_SKIP(to_path(victim), to_path(target));
    const std::vector<QImage> images{test_square(16)};
    write_ico_file(to_path(target), images);
    EXPECT_EQ(read_bytes(victim), QByteArray("keep me"));
    EXPECT_FALSE(std::filesystem::is_symlink(to_path(target)));
    EXPECT_EQ(read_bytes(target), ico_file_bytes(images));
}

// Both destinations fail for a reason of the file system, so Failure is expected with the fixed
// opening, the path and a reason. The neighbouring earlier.ico is read afterwards to show that it
// was not disturbed.
TEST_F(WriteIcoFile, FailuresCarryAPortugueseTextAndLeaveTheEarlierFileWhole) {
    const QString earlier = path(QStringLiteral("earlier.ico"));
    write_bytes(earlier, "earlier icon");
    ASSERT_TRUE(QDir(path()).mkdir(QStringLiteral("folder.ico")));
    struct Case {
        const char* name;
        QString destination;
    };
    for (const Case& row : {Case{"missing folder", path(QStringLiteral("missing/icon.ico"))},
                            Case{"destination is a folder", path(QStringLiteral("folder.ico"))}}) {
        SCOPED_TRACE(row.name);
        try {
            write_ico_file(to_path(row.destination), {test_square(16)});
            ADD_FAILURE() << "no failure";
        } catch (const Failure& error) {
            const std::string text = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the text begins with the phrase.
            EXPECT_EQ(text.rfind("Não foi possível gravar o ícone '", 0), 0u) << text;
            EXPECT_NE(text.find(QDir::toNativeSeparators(row.destination).toStdString()),
                      std::string::npos)
                << text;
            EXPECT_GT(text.size(), text.find("': ") + 3) << "the writer's reason is missing";
        }
    }
    EXPECT_EQ(read_bytes(earlier), QByteArray("earlier icon"));
    // Images that cannot be encoded are refused before the file is touched.
    EXPECT_THROW(write_ico_file(to_path(earlier), {QImage(300, 300, QImage::Format_ARGB32)}),
                 std::invalid_argument);
    // Here earlier.ico was itself the destination, so this shows that encoding comes before any
    // change to the file.
    EXPECT_EQ(read_bytes(earlier), QByteArray("earlier icon"));
}

#ifndef _WIN32
// A drive of 64 KiB: the 128 x 128 bitmap alone does not fit, and no part of it is left there.
TEST_F(WriteIcoFile, AFullDriveNamesTheReasonAndLeavesNoFile) {
    // Mounting is not possible on every machine, so the test is skipped where it is not.
    KESTRIX_MOUNTING_OR_SKIP();
    MountedDrive drive(_temp.path() / "cheio");
    ASSERT_TRUE(drive.mount_tmpfs(64 << 10));
    const std::filesystem::path icon = drive.path() / "icone.ico";
    try {
        // The icon takes 67,646 bytes: 22 of directory, 40 of header, 65,536 of colour and 2,048
        // of mask. The drive holds 65,536.
        write_ico_file(icon, {test_square(128)});
        ADD_FAILURE() << "written";
    } catch (const Failure& error) {
        // Built from the error code rather than written out, so the test does not depend on how
        // the system words a full disk.
        const std::string reason =
            kestrix::platform::error_text(std::error_code(ENOSPC, std::generic_category()));
        EXPECT_NE(std::string(error.what()).find("icone.ico': " + reason), std::string::npos)
            << error.what();
    }
    // An empty drive rules out a leftover temporary file as well as a cut-off icon.
    EXPECT_TRUE(std::filesystem::is_empty(drive.path()));
}
#endif

} // namespace
