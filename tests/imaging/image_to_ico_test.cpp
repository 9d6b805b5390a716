#include "failure.h"
#include "image_to_ico.h"
#include "path_text.h"
#include "picture_files.h"
#include "platform.h"
#include "qt_test_files.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QTemporaryDir>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

using kestrix::Failure;
using kestrix::ICON_SIZES;
using kestrix::image_to_ico;
using kestrix::to_path;

namespace {

class ImageToIco : public testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

TEST_F(ImageToIco, WritesSixSizesLargestFirstKeepingTransparency) {
    // 40 x 20: opaque red on the left half, fully transparent on the right half.
    QImage source(40, 20, QImage::Format_ARGB32);
    source.fill(qRgba(0, 0, 0, 0));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            source.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    const QString picture = write_bytes(path(QStringLiteral("meia.png")), encoded(source, "png"));
    const QString icon =
        write_bytes(path(QStringLiteral("icone.ico")), "an earlier file that gets replaced");

    image_to_ico(to_path(picture), to_path(icon));

    const std::vector<QImage> images = icon_images(icon);
    ASSERT_EQ(images.size(), 6u);
    const int expected_sides[] = {256, 128, 64, 48, 32, 16};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int side = expected_sides[i];
        SCOPED_TRACE(side);
        ASSERT_EQ(images[i].size(), QSize(side, side));
        // Stretched 2:1 to the square, the left quarter lies wholly in the red half and the
        // right quarter wholly in the transparent one.
        for (const int y : {0, side / 2, side - 1}) {
            EXPECT_EQ(images[i].pixel(side / 8, y), qRgba(255, 0, 0, 255));
            EXPECT_EQ(qAlpha(images[i].pixel(side - 1 - side / 8, y)), 0);
        }
    }
}

TEST_F(ImageToIco, OnePixelGivesSixSquaresOfItsColour) {
    QImage source(1, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(10, 200, 30));
    const QString picture = write_bytes(path(QStringLiteral("ponto.bmp")), encoded(source, "bmp"));
    const QString icon = path(QStringLiteral("ponto.ico"));

    image_to_ico(to_path(picture), to_path(icon));

    const std::vector<QImage> images = icon_images(icon);
    ASSERT_EQ(images.size(), ICON_SIZES.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ(images[i].size(), QSize(ICON_SIZES[i], ICON_SIZES[i]));
        for (int y = 0; y < images[i].height(); ++y) {
            for (int x = 0; x < images[i].width(); ++x) {
                ASSERT_EQ(images[i].pixel(x, y), qRgb(10, 200, 30)) << ICON_SIZES[i];
            }
        }
    }
}

TEST_F(ImageToIco, AnUnwritableDestinationFailsWithTheWritersText) {
    const QString picture =
        write_bytes(path(QStringLiteral("ok.png")), encoded(noise(8, 8), "png"));
    const QString icon = path(QStringLiteral("sem_pasta/icone.ico"));
    try {
        image_to_ico(to_path(picture), to_path(icon));
        ADD_FAILURE() << "written";
    } catch (const Failure& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("Não foi possível gravar o ícone '", 0), 0u) << text;
        EXPECT_NE(text.find("icone.ico': "), std::string::npos) << text;
    }
}

#ifndef _WIN32
// A tiny drive of 64 KiB: the 128 x 128 bitmap alone does not fit.
TEST_F(ImageToIco, AFullDriveNamesTheReasonAndLeavesNoFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const QString drive = path(QStringLiteral("cheio"));
    ASSERT_TRUE(QDir().mkdir(drive));
    const QByteArray mount_point = QFile::encodeName(drive);
    if (::mount("tmpfs", mount_point.constData(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    struct Unmount {
        const QByteArray& point;
        ~Unmount() { ::umount2(point.constData(), MNT_DETACH); }
    } unmount{mount_point};

    const QString picture =
        write_bytes(path(QStringLiteral("ok.png")), encoded(noise(8, 8), "png"));
    try {
        image_to_ico(to_path(picture), to_path(drive + QStringLiteral("/icone.ico")));
        ADD_FAILURE() << "written";
    } catch (const Failure& error) {
        const std::string reason =
            kestrix::platform::error_text(std::error_code(ENOSPC, std::generic_category()));
        EXPECT_NE(std::string(error.what()).find("icone.ico': " + reason), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(
        QDir(drive).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}
#endif

} // namespace
