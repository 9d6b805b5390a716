// The size a picture's header declares, read without decoding: what covers reserves memory by.

#include "failure.h"
#include "path_text.h"
#include "picture.h"
#include "picture_files.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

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

TEST(DeclaredSize, ReadsTheHeaderOnly) {
    const struct {
        const char* what;
        QByteArray bytes;
        QSize size;
    } rows[] = {
        {"PNG", encoded(noise(30, 20), "png"), QSize(30, 20)},
        {"JPEG", encoded(noise(7, 5), "jpeg"), QSize(7, 5)},
        {"BMP", encoded(noise(3, 9), "bmp"), QSize(3, 9)},
        {"PNG declaring 16000 x 16000", png_declaring(16000, 16000), QSize(16000, 16000)},
        {"SVG", "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'/>", QSize()},
        {"no picture", "just text", QSize()},
    };
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& row : rows) {
        const std::filesystem::path file = to_path(dir.filePath(QStringLiteral("capa")));
        write_bytes(file, row.bytes.toStdString());
        EXPECT_EQ(declared_size(file), row.size) << row.what;
    }
    EXPECT_THROW((void)declared_size(to_path(dir.filePath(QStringLiteral("sumiu.png")))), Failure);
}

} // namespace
