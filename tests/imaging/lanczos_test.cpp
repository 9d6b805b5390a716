#include "folder/lanczos.h"

#include <gtest/gtest.h>

#include <QColor>

#include <ostream>
#include <utility>
#include <vector>

using kestrix::lanczos_taps;
using kestrix::LanczosTaps;
using kestrix::resample_lanczos;

namespace {

QImage filled(QSize size, QRgb premultiplied) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(premultiplied);
    return image;
}

QRgb raw_pixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// Normalised weights from L(x) = sinc(x) sinc(x / 3), worked out apart from the code under test.
struct TapsCase {
    const char* name;
    int in_size;
    int out_size;
    int index;
    int first;
    std::vector<double> weights;
};

void PrintTo(const TapsCase& row, std::ostream* out) {
    *out << row.name;
}

class LanczosTapsTest : public testing::TestWithParam<TapsCase> {};

TEST_P(LanczosTapsTest, MatchHandComputedWeights) {
    const TapsCase& row = GetParam();
    const std::vector<LanczosTaps> all = lanczos_taps(row.in_size, row.out_size);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(row.out_size));
    const LanczosTaps& taps = all[static_cast<std::size_t>(row.index)];
    EXPECT_EQ(taps.first, row.first);
    ASSERT_EQ(taps.weights.size(), row.weights.size());
    for (std::size_t k = 0; k < row.weights.size(); ++k) {
        EXPECT_NEAR(taps.weights[k], row.weights[k], 1e-6) << "tap " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LanczosTapsTest,
    testing::Values(
        // 2:1, centre at 11: kernel stretched by 2, twelve taps at x = +-0.25 ... +-2.75,
        // L(0.25) = 0.890067 of a raw sum of 1.993943.
        TapsCase{"halving_middle",
                 24,
                 12,
                 5,
                 5,
                 {0.003689, 0.015056, -0.033999, -0.066637, 0.135505, 0.446385, 0.446385, 0.135505,
                  -0.066637, -0.033999, 0.015056, 0.003689}},
        // 1:2, centre at 0.25: taps left of the picture dropped, L(0.25), L(1.25), L(2.25)
        // renormalised.
        TapsCase{"doubling_left_edge", 4, 8, 0, 0, {1.13065, -0.168786, 0.038136}},
        // 1:2, centre at 1.75: x = -1.25, -0.25, 0.75, 1.75.
        TapsCase{"doubling_inside", 4, 8, 3, 0, {-0.138466, 0.927545, 0.281567, -0.070646}},
        // 3:1, centre at 1.5: x = -1/3, 0, 1/3, L(1/3) = 0.810301.
        TapsCase{"three_to_one", 3, 1, 0, 0, {0.309204, 0.381592, 0.309204}}),
    [](const testing::TestParamInfo<TapsCase>& info) { return info.param.name; });

TEST(LanczosTaps, StayInsideThePictureAndSumToOne) {
    for (const auto& [in_size, out_size] :
         std::vector<std::pair<int, int>>{{1, 256}, {7, 3}, {100, 16}, {400, 48}, {16, 17}}) {
        for (const LanczosTaps& taps : lanczos_taps(in_size, out_size)) {
            EXPECT_GE(taps.first, 0);
            EXPECT_LE(taps.first + static_cast<int>(taps.weights.size()), in_size);
            double sum = 0.0;
            for (const double weight : taps.weights) {
                sum += weight;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << in_size << " -> " << out_size;
        }
    }
}

// Weights that sum to 1 reproduce a constant exactly, enlarging or reducing.
struct ConstantCase {
    const char* name;
    QSize from;
    QSize to;
};

void PrintTo(const ConstantCase& row, std::ostream* out) {
    *out << row.name;
}

class LanczosConstantTest : public testing::TestWithParam<ConstantCase> {};

TEST_P(LanczosConstantTest, StaysConstant) {
    const QRgb colour = qRgba(40, 80, 120, 200);
    const QImage result = resample_lanczos(filled(GetParam().from, colour), GetParam().to);
    ASSERT_EQ(result.size(), GetParam().to);
    ASSERT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            ASSERT_EQ(raw_pixel(result, x, y), colour) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LanczosConstantTest,
                         testing::Values(ConstantCase{"one_pixel_to_256", {1, 1}, {256, 256}},
                                         ConstantCase{"one_pixel_to_16", {1, 1}, {16, 16}},
                                         ConstantCase{"one_pixel_to_3x7", {1, 1}, {3, 7}},
                                         ConstantCase{"reduce_37x23_to_16", {37, 23}, {16, 16}},
                                         ConstantCase{"enlarge_37x23_to_256", {37, 23}, {256, 256}},
                                         ConstantCase{"mixed_37x23_to_5x70", {37, 23}, {5, 70}},
                                         ConstantCase{"same_size", {37, 23}, {37, 23}},
                                         ConstantCase{"to_one_pixel", {37, 23}, {1, 1}}),
                         [](const testing::TestParamInfo<ConstantCase>& info) {
                             return info.param.name;
                         });

TEST(ResampleLanczos, ReadsEverySourceFormatAsPremultiplied) {
    const auto make = [](QImage::Format format, uint value) {
        QImage image(5, 3, format);
        if (format == QImage::Format_Indexed8) {
            image.setColorTable({qRgba(255, 255, 255, 0)});
        }
        image.fill(value);
        return image;
    };
    struct Case {
        const char* name;
        QImage source;
        QRgb expected;
    };
    // Straight (200, 100, 50) at alpha 128 premultiplies to 100.4, 50.2, 25.1.
    for (const Case& row :
         {Case{"rgb32", make(QImage::Format_RGB32, qRgb(200, 100, 50)), qRgba(200, 100, 50, 255)},
          Case{"argb32", make(QImage::Format_ARGB32, qRgba(200, 100, 50, 128)),
               qRgba(100, 50, 25, 128)},
          Case{"premultiplied", make(QImage::Format_ARGB32_Premultiplied, qRgba(100, 50, 25, 128)),
               qRgba(100, 50, 25, 128)},
          Case{"grey", make(QImage::Format_Grayscale8, 77), qRgba(77, 77, 77, 255)},
          Case{"palette, transparent white", make(QImage::Format_Indexed8, 0),
               qRgba(0, 0, 0, 0)}}) {
        SCOPED_TRACE(row.name);
        const QImage result = resample_lanczos(row.source, {9, 2});
        ASSERT_EQ(result.size(), QSize(9, 2));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 9; ++x) {
                EXPECT_EQ(raw_pixel(result, x, y), row.expected) << x << "," << y;
            }
        }
    }
}

TEST(ResampleLanczos, TransparentBorderLeavesNoFringe) {
    // Straight alpha whose transparent pixels still carry blue: blending them unpremultiplied
    // would darken and tint the edge of the red square.
    QImage source(12, 12, QImage::Format_ARGB32);
    source.fill(qRgba(0, 0, 255, 0));
    for (int y = 3; y < 9; ++y) {
        for (int x = 3; x < 9; ++x) {
            source.setPixel(x, y, qRgba(255, 0, 0, 255));
        }
    }
    for (const QSize size : {QSize(5, 5), QSize(30, 30), QSize(7, 20)}) {
        const QImage result = resample_lanczos(source, size);
        ASSERT_EQ(result.size(), size);
        int partly_transparent = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb pixel = raw_pixel(result, x, y);
                // Premultiplied pure red: red equals alpha, no green, no blue.
                ASSERT_EQ(qRed(pixel), qAlpha(pixel)) << x << "," << y;
                ASSERT_EQ(qGreen(pixel), 0);
                ASSERT_EQ(qBlue(pixel), 0);
                partly_transparent += qAlpha(pixel) > 0 && qAlpha(pixel) < 255;
            }
        }
        EXPECT_GT(partly_transparent, 0) << "the edge should be soft at " << size.width();
    }
}

TEST(ResampleLanczos, HalvingAnImpulseGivesTheHandComputedValues) {
    // One white column (10) on black, 24 x 1 to 12 x 1. Output pixel i gets 255 times the
    // weight of input pixel 10: i = 5 sits at x = -0.25 (0.446385 -> 113.83), i = 4 at 0.75
    // (34.55), i = 7 at -1.75 after the stretch (3.84); the negative lobes at i = 3 (-8.67) and
    // i = 6 (-16.99) are clamped; i = 2 lies at the edge, renormalised (0.944).
    QImage source = filled({24, 1}, qRgba(0, 0, 0, 255));
    source.setPixel(10, 0, qRgba(255, 255, 255, 255));
    const QImage result = resample_lanczos(source, {12, 1});
    ASSERT_EQ(result.size(), QSize(12, 1));
    const std::vector<int> expected{0, 0, 1, 0, 35, 114, 0, 4, 0, 0, 0, 0};
    for (int x = 0; x < 12; ++x) {
        const QRgb pixel = raw_pixel(result, x, 0);
        EXPECT_EQ(qRed(pixel), expected[static_cast<std::size_t>(x)]) << "pixel " << x;
        EXPECT_EQ(qGreen(pixel), expected[static_cast<std::size_t>(x)]) << "pixel " << x;
        EXPECT_EQ(qBlue(pixel), expected[static_cast<std::size_t>(x)]) << "pixel " << x;
        EXPECT_EQ(qAlpha(pixel), 255) << "pixel " << x;
    }
}

TEST(ResampleLanczos, StretchesAWidePictureToEachSquare) {
    // 400 x 100, red left half and blue right half: the square keeps red on the left quarter
    // and blue on the right quarter, from top to bottom.
    QImage source(400, 100, QImage::Format_RGB32);
    source.fill(QColor(255, 0, 0));
    for (int y = 0; y < 100; ++y) {
        for (int x = 200; x < 400; ++x) {
            source.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    for (const int side : {256, 128, 64, 48, 32, 16}) {
        const QImage result = resample_lanczos(source, {side, side});
        ASSERT_EQ(result.size(), QSize(side, side));
        for (int y = 0; y < side; ++y) {
            ASSERT_EQ(raw_pixel(result, side / 8, y), qRgba(255, 0, 0, 255)) << side << " " << y;
            ASSERT_EQ(raw_pixel(result, side - 1 - side / 8, y), qRgba(0, 0, 255, 255))
                << side << " " << y;
        }
    }
}

TEST(ResampleLanczos, NothingToResampleGivesANullImage) {
    const QImage some = filled({4, 4}, qRgba(1, 2, 3, 255));
    EXPECT_TRUE(resample_lanczos(QImage(), {16, 16}).isNull());
    EXPECT_TRUE(resample_lanczos(some, {0, 16}).isNull());
    EXPECT_TRUE(resample_lanczos(some, {16, -1}).isNull());
}

} // namespace
