#include "vector_picture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>

#include <memory>

namespace {

// A red square clipped to its left half, in each of the ways SVG has: what the running Qt SVG
// draws against the picture known by construction, and whether the clip is announced. The
// warning must be given exactly where the running Qt draws the clip wrongly: a newer Qt (the
// Windows build's) that draws a case right makes this fail until its warning follows.
class SvgClipTest : public testing::Test {
protected:
    // Text is laid out only in a GUI application; Wine hands no QT_* variable to the program, so
    // the platform goes on the command line.
    static void SetUpTestSuite() {
        static int argc = 3;
        static char program[] = "svg_clip_test";
        static char option[] = "-platform";
        static char platform[] = "offscreen";
        static char* argv[] = {program, option, platform, nullptr};
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application.reset(); }

    static std::unique_ptr<QGuiApplication> application;
};

std::unique_ptr<QGuiApplication> SvgClipTest::application;

bool is_red(QRgb pixel) {
    return qAlpha(pixel) == 255 && qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

TEST_F(SvgClipTest, AnnouncedWhereTheRunningQtDrawsItWrongly) {
    const QByteArray square = "<rect width='32' height='32' fill='red' ";
    const QByteArray left = "<rect width='16' height='32'/>";
    const struct {
        const char* name;
        QByteArray body;
        std::vector<QPoint> red;
        std::vector<QPoint> clear;
    } rows[] = {
        {"in user space",
         "<clipPath id='c'>" + left + "</clipPath>" + square + "clip-path='url(#c)'/>",
         {{64, 128}},
         {{192, 128}}},
        {"in the bounding box's units",
         "<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/>"
         "</clipPath>" +
             square + "clip-path='url(#c)'/>",
         {{64, 128}},
         {{192, 128}}},
        // The right half is inside twice: out by the even-odd rule, in by the non-zero one.
        {"clip-rule evenodd",
         "<clipPath id='c'><path d='M0 0H32V32H0ZM16 0H32V32H16Z' clip-rule='evenodd'/>"
         "</clipPath>" +
             square + "clip-path='url(#c)'/>",
         {{64, 128}},
         {{192, 128}}},
        {"a clip path clipped by another: their intersection",
         "<clipPath id='a'>" + left +
             "</clipPath><clipPath id='c' clip-path='url(#a)'>"
             "<rect width='32' height='24'/></clipPath>" +
             square + "clip-path='url(#c)'/>",
         {{64, 128}},
         {{192, 128}, {64, 224}}},
        {"on a use",
         "<clipPath id='c'>" + left + "</clipPath><defs>" + square +
             "id='r'/></defs><use href='#r' clip-path='url(#c)'/>",
         {{64, 128}},
         {{192, 128}}},
        // Clipping nothing: drawn right by any Qt, and not announced.
        {"a clip path around the whole square",
         "<clipPath id='c'><rect width='32' height='32'/></clipPath>" + square +
             "clip-path='url(#c)'/>",
         {{64, 128}, {192, 128}},
         {}},
        // Letters wholly outside the picture: nothing of the square is left.
        {"text in a clip path",
         "<clipPath id='c'><text x='100' y='20' font-size='10'>Kx</text></clipPath>" + square +
             "clip-path='url(#c)'/>",
         {},
         {{64, 128}, {192, 128}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray document =
            "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>" + row.body + "</svg>";
        QBuffer buffer(&document);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const kestrix::VectorPicture picture(buffer);
        const QImage image = picture.draw(QSize(256, 256)).convertToFormat(QImage::Format_ARGB32);
        bool right = true;
        for (const QPoint point : row.red) {
            right = right && is_red(image.pixel(point));
        }
        for (const QPoint point : row.clear) {
            right = right && qAlpha(image.pixel(point)) == 0;
        }
        EXPECT_EQ(picture.left_out().contains(QStringLiteral("clipPath")), !right)
            << "drawn " << (right ? "right" : "wrongly") << " by Qt " << qVersion();
    }
}

} // namespace
