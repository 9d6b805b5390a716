/*
 * Runs the whole conversion from a picture file to an icon file and looks at the pixels that come
 * out. Each test encodes a small picture, writes it to the temporary folder, calls image_to_ico
 * and reads the images back with icon_images. The pictures are chosen so that the expected colours
 * are exact in spite of the scaling.
 */
#include "image_to_ico.h"
#include "in_temp_folder.h"
#include "path_text.h"
#include "picture_files.h"

#include <gtest/gtest.h>

#include <vector>

using kestrix::ICON_SIZES;
using kestrix::image_to_ico;
using kestrix::to_path;

namespace {

class ImageToIco : public InTempFolder {};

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
    // Written out rather than taken from ICON_SIZES, so that a change to the sizes or their order
    // is noticed here.
    const int expected_sides[] = {256, 128, 64, 48, 32, 16};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int side = expected_sides[i];
        SCOPED_TRACE(side);
        ASSERT_EQ(images[i].size(), QSize(side, side));
        // Stretched 2:1 to the square, the left quarter lies wholly in the red half and the
        // right quarter wholly in the transparent one.
        for (const int y : {0, side / 2, side - 1}) {
            // At side 16 the columns read are 2 and 13, which cover source columns 5 to 7.5 and
            // 32.5 to 35. Both are well away from the edge at 20, where scaling blends the two
            // halves.
            EXPECT_EQ(images[i].pixel(side / 8, y), qRgba(255, 0, 0, 255));
            // Only alpha is compared, as the colour of a fully transparent pixel has no visible
            // meaning.
            EXPECT_EQ(qAlpha(images[i].pixel(side - 1 - side / 8, y)), 0);
        }
    }
}

// The smallest possible source: each output pixel can draw only on that one pixel, so no rounding
// or edge handling may change its colour. The target does not exist beforehand, unlike in the test
// above.
TEST_F(ImageToIco, OnePixelGivesSixSquaresOfItsColour) {
    QImage source(1, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(10, 200, 30));
    const QString picture = write_bytes(path(QStringLiteral("ponto.bmp")), encoded(source, "bmp"));
    const QString icon = path(QStringLiteral("ponto.ico"));

    image_to_ico(to_path(picture), to_path(icon));

    const std::vector<QImage> images = icon_images(icon);
    // Stops on a wrong count, since the loop uses the same index for both lists.
    ASSERT_EQ(images.size(), ICON_SIZES.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ(images[i].size(), QSize(ICON_SIZES[i], ICON_SIZES[i]));
        for (int y = 0; y < images[i].height(); ++y) {
            for (int x = 0; x < images[i].width(); ++x) {
                // qRgb sets alpha to 255, so this also checks that the icon stays opaque. The
                // assertion ends the test at the first wrong pixel instead of reporting up to
                // 65,536 of them.
                ASSERT_EQ(images[i].pixel(x, y), qRgb(10, 200, 30)) << ICON_SIZES[i];
            }
        }
    }
}

} // namespace
