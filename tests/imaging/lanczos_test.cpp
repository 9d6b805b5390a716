/*
 * Checks the Lanczos resampler from its weights up to whole pictures. The weights are compared
 * with values worked out by hand, then simple pictures (constant, impulse, two halves) are
 * compared with results known exactly. After that, noise is run through each kernel set the
 * machine supports and compared with a plain reference resampler, and the kernel sets with one
 * another. The last tests cover extremely long strips and the row-by-row stream, which has to
 * agree bit for bit with the whole-picture call. Pixels are mostly read raw, in premultiplied
 * form, because that is the form the resampler returns.
 */
#include "lanczos.h"
#include "lanczos_kernels.h"
#include "random_pictures.h"
#include "reference_lanczos.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cstdint>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

using kestrix::lanczos_taps;
using kestrix::LanczosKernels;
using kestrix::LanczosTaps;
using kestrix::reference_resample_lanczos;
using kestrix::resample_lanczos;
using kestrix::supported_lanczos_kernels;

namespace {

// The value is stored unchanged, so it must already be premultiplied: no colour channel may exceed
// alpha.
QImage filled(QSize size, QRgb premultiplied) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(premultiplied);
    return image;
}

// Reads the stored 32 bits without any conversion. The image must have a 32-bit format and the
// position must lie inside it, as nothing is checked here.
QRgb raw_pixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// Normalised weights from L(x) = sinc(x) sinc(x / 3), worked out apart from the code under test.
struct TapsCase {
    const char* name;
    int in_size;
    int out_size;
    // The output pixel whose taps are checked. Its centre in the input is (index + 0.5) * in_size
    // / out_size: index 5 of 24 to 12 gives 11.
    int index;
    // The leftmost input pixel with a weight; weights[k] belongs to input pixel first + k. With
    // the centre at 11 and a reach of 6, this is 5.
    int first;
    std::vector<double> weights;
};

// GoogleTest finds this overload through the argument's type and uses it in failure messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const TapsCase& row, std::ostream* out) {
    *out << row.name;
}

class LanczosTapsTest : public testing::TestWithParam<TapsCase> {};

TEST_P(LanczosTapsTest, MatchHandComputedWeights) {
    const TapsCase& row = GetParam();
    const std::vector<LanczosTaps> all = lanczos_taps(row.in_size, row.out_size);
    // There is one set of taps for each output pixel, which also makes the row's index valid
    // below.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(row.out_size));
    const LanczosTaps& taps = all[static_cast<std::size_t>(row.index)];
    EXPECT_EQ(taps.first, row.first);
    ASSERT_EQ(taps.weights.size(), row.weights.size());
    for (std::size_t k = 0; k < row.weights.size(); ++k) {
        // The expected weights are rounded to about six decimals, so a closer tolerance would fail
        // on the table itself.
        EXPECT_NEAR(taps.weights[k], row.weights[k], 1e-6) << "tap " << k;
    }
}

// The rows cover reducing, enlarging, and a kernel cut off by the picture's edge. In the 3:1 row
// only three input pixels exist, so the raw values 0.810301, 1 and 0.810301 are divided by their
// sum, 2.620602, giving 0.309204 and 0.381592.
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

// Two rules for any pair of sizes: no tap may read outside the input, and the weights of each
// output pixel sum to 1 even where the edge cuts the kernel. The pairs include a single input
// pixel and a change of just one pixel, 16 to 17.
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

// The colour must come back exactly, not nearly: any drift in the sum of the weights would show as
// a channel one level off.
TEST_P(LanczosConstantTest, StaysConstant) {
    const QRgb colour = qRgba(40, 80, 120, 200);
    const QImage result = resample_lanczos(filled(GetParam().from, colour), GetParam().to);
    ASSERT_EQ(result.size(), GetParam().to);
    // The raw reads below are meaningful only in this format.
    ASSERT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            ASSERT_EQ(raw_pixel(result, x, y), colour) << x << "," << y;
        }
    }
}

// Some rows treat the two axes differently: 37 x 23 to 5 x 70 reduces the width and enlarges the
// height in one call.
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

// Each source is a single colour, so scaling cannot alter it and any difference comes from reading
// the format. The 5 x 3 source becomes 9 x 2, which enlarges one axis and reduces the other.
TEST(ResampleLanczos, ReadsEverySourceFormatAsPremultiplied) {
    const auto make = [](QImage::Format format, uint value) {
        QImage image(5, 3, format);
        if (format == QImage::Format_Indexed8) {
            // Index 0 needs an entry before the image is read. White at alpha 0 is chosen because
            // premultiplying has to turn it into plain zeros.
            image.setColorTable({qRgba(255, 255, 255, 0)});
        }
        // The value is the raw pixel of the format: a colour for the 32-bit ones, a grey level or
        // a palette index for the 8-bit ones.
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
    // One size reduces, one enlarges, and one does each on a different axis.
    for (const QSize size : {QSize(5, 5), QSize(30, 30), QSize(7, 20)}) {
        const QImage result = resample_lanczos(source, size);
        ASSERT_EQ(result.size(), size);
        int partly_transparent = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Once premultiplied, red and alpha are both 255 inside the square and 0 outside
                // it. The same weights therefore give both the same sum, which is why the
                // comparison can be exact.
                const QRgb pixel = raw_pixel(result, x, y);
                // Premultiplied pure red: red equals alpha, no green, no blue.
                ASSERT_EQ(qRed(pixel), qAlpha(pixel)) << x << "," << y;
                ASSERT_EQ(qGreen(pixel), 0);
                ASSERT_EQ(qBlue(pixel), 0);
                partly_transparent += qAlpha(pixel) > 0 && qAlpha(pixel) < 255;
            }
        }
        // Without this, a resampler that merely copied the nearest pixel would pass the colour
        // checks.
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
    // The column's centre is at 10.5 and the stretched kernel reaches 6 input pixels. Output 1 has
    // its centre at 3 and output 8 at 17, which are 7.5 and 6.5 away, so they and the pixels
    // beyond them stay 0.
    const std::vector<int> expected{0, 0, 1, 0, 35, 114, 0, 4, 0, 0, 0, 0};
    for (int x = 0; x < 12; ++x) {
        const QRgb pixel = raw_pixel(result, x, 0);
        EXPECT_EQ(qRed(pixel), expected[static_cast<std::size_t>(x)]) << "pixel " << x;
        EXPECT_EQ(qGreen(pixel), expected[static_cast<std::size_t>(x)]) << "pixel " << x;
        EXPECT_EQ(qBlue(pixel), expected[static_cast<std::size_t>(x)]) << "pixel " << x;
        // Alpha is 255 throughout the source, so neither the impulse nor the clamping of the
        // colours may disturb it.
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
    // At side 16 each output pixel spans 25 input columns and the kernel reaches 75. Column 2 has
    // its centre at 62.5 and so reads no further than 137.5, short of the colour change at 200;
    // column 13 mirrors it. That is why the colours can be compared exactly.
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

// A null source, a zero side and a negative side each give a null image rather than an exception.
TEST(ResampleLanczos, NothingToResampleGivesANullImage) {
    const QImage some = filled({4, 4}, qRgba(1, 2, 3, 255));
    EXPECT_TRUE(resample_lanczos(QImage(), {16, 16}).isNull());
    EXPECT_TRUE(resample_lanczos(some, {0, 16}).isNull());
    EXPECT_TRUE(resample_lanczos(some, {16, -1}).isNull());
}

} // namespace

namespace {

// The fast resampler, with each kernel set, against the plain one on noise: within one level in
// every channel.
struct MatchCase {
    const char* name;
    QSize from;
    QSize to;
    QImage::Format format;
};

void PrintTo(const MatchCase& row, std::ostream* out) {
    *out << row.name;
}

class LanczosMatchesReferenceTest : public testing::TestWithParam<MatchCase> {};

// Both resamplers get the same source, so the reference is computed once and each kernel set is
// held against it.
TEST_P(LanczosMatchesReferenceTest, WithinOneLevel) {
    const MatchCase& row = GetParam();
    const QImage source = random_picture(row.from, row.format, 7919);
    const QImage reference = reference_resample_lanczos(source, row.to);
    ASSERT_EQ(reference.size(), row.to);
    for (const LanczosKernels& kernels : supported_lanczos_kernels()) {
        SCOPED_TRACE(kernels.name);
        const QImage fast = resample_lanczos(source, row.to, kernels);
        ASSERT_EQ(fast.size(), row.to);
        ASSERT_EQ(fast.format(), QImage::Format_ARGB32_Premultiplied);
        // The kernels work with 16-bit integer weights, so rounding may move a channel by one
        // level but by no more.
        EXPECT_LE(largest_difference(fast, reference), 1);
    }
}

// The rows combine opaque, straight and premultiplied sources with reducing and enlarging, then
// add shapes of a single row or column.
INSTANTIATE_TEST_SUITE_P(
    Rows, LanczosMatchesReferenceTest,
    testing::Values(
        MatchCase{"reduce_opaque", {101, 67}, {17, 13}, QImage::Format_RGB32},
        MatchCase{"reduce_straight_alpha", {101, 67}, {31, 9}, QImage::Format_ARGB32},
        MatchCase{
            "reduce_premultiplied", {257, 129}, {15, 33}, QImage::Format_ARGB32_Premultiplied},
        MatchCase{"enlarge_opaque", {7, 5}, {61, 23}, QImage::Format_RGB32},
        MatchCase{"enlarge_straight_alpha", {13, 3}, {39, 57}, QImage::Format_ARGB32},
        MatchCase{"enlarge_premultiplied", {3, 11}, {255, 47}, QImage::Format_ARGB32_Premultiplied},
        MatchCase{"wider_and_lower", {45, 7}, {11, 99}, QImage::Format_ARGB32},
        MatchCase{"one_column", {1, 37}, {5, 9}, QImage::Format_ARGB32},
        MatchCase{"one_row_to_one_pixel", {83, 1}, {1, 1}, QImage::Format_RGB32},
        MatchCase{"same_size", {29, 31}, {29, 31}, QImage::Format_ARGB32},
        // Large enough to be shared among threads.
        MatchCase{"shared_out_opaque", {1201, 901}, {255, 129}, QImage::Format_RGB32},
        MatchCase{"shared_out_straight_alpha", {1201, 901}, {97, 255}, QImage::Format_ARGB32}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// Asking for several sizes in one call must not let one size affect another.
TEST(ResampleLanczos, EverySizeAtOnceMatchesEachAlone) {
    // Large enough to be shared among threads; each size as the plain resampler makes it alone.
    const QImage source = random_picture({613, 411}, QImage::Format_ARGB32, 104729);
    // The empty size sits in the middle on purpose: its place in the result is a null image, so
    // the sizes after it keep their index.
    const std::vector<QSize> sizes{{256, 256}, {128, 128}, {0, 5}, {48, 48}, {1, 1}, {16, 16}};
    const std::vector<QImage> all = resample_lanczos(source, sizes);
    ASSERT_EQ(all.size(), sizes.size());
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        SCOPED_TRACE(s);
        if (sizes[s].isEmpty()) {
            EXPECT_TRUE(all[s].isNull());
            continue;
        }
        ASSERT_EQ(all[s].size(), sizes[s]);
        EXPECT_LE(largest_difference(all[s], reference_resample_lanczos(source, sizes[s])), 1);
    }
}

TEST(ResampleLanczos, EveryKernelSetGivesTheSameImages) {
    // Large enough to be shared among threads, with alpha varying too; the sets do the same
    // integer arithmetic, so not one bit may differ.
    const QImage source = random_picture({613, 411}, QImage::Format_ARGB32, 15485863);
    // The last size is wider than the source but much lower, so the two axes scale in opposite
    // directions.
    const std::vector<QSize> sizes{{256, 256}, {48, 48}, {17, 5}, {700, 9}};
    const std::vector<LanczosKernels> sets = supported_lanczos_kernels();
    // The first set is the plain one, which serves as the baseline; it is also compared with
    // itself, where the difference has to be 0 too.
    const std::vector<QImage> plain = resample_lanczos(source, sizes, sets.front());
    for (const LanczosKernels& kernels : sets) {
        SCOPED_TRACE(kernels.name);
        const std::vector<QImage> images = resample_lanczos(source, sizes, kernels);
        ASSERT_EQ(images.size(), sizes.size());
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            ASSERT_EQ(images[s].size(), sizes[s]);
            EXPECT_EQ(largest_difference(images[s], plain[s]), 0) << sizes[s].width();
        }
    }
}

// Fixes the order other code can rely on: the plain set first, and last the one that
// lanczos_kernels() picks by default. On a machine with no other set, both are the same.
TEST(LanczosKernels, ThePlainSetRunsEverywhereAndComesFirst) {
    const std::vector<LanczosKernels> sets = supported_lanczos_kernels();
    ASSERT_FALSE(sets.empty());
    EXPECT_STREQ(sets.front().name, "plain");
    EXPECT_STREQ(kestrix::lanczos_kernels().name, sets.back().name);
}

// Calls the two kernel steps directly, without the resampler around them: spread_pairs rearranges
// a row of pixels, then filter_row sums it with the weights.
TEST(LanczosKernels, EveryKernelSetSumsExactly) {
    // Noise pixels and weights, each output pixel's sum of weight times channel worked out
    // directly in integers. Output pixel c reads pixels 2c to 2c + 7 (pairs c to c + 3).
    std::mt19937 random(31337);
    constexpr int PIXELS = 40;
    // Each output starts two pixels after the one before, which gives 17 of them. The last reads
    // pixels 32 to 39, the end of the row.
    constexpr int OUTPUTS = (PIXELS - 8) / 2 + 1;
    std::vector<QRgb> pixels(PIXELS);
    for (QRgb& pixel : pixels) {
        // The noise need not be valid premultiplied colour, since the sums treat the four bytes as
        // separate numbers.
        pixel = random();
    }
    std::vector<int> first(OUTPUTS);
    std::vector<int> count(OUTPUTS, 8);
    std::vector<std::size_t> offset(OUTPUTS);
    std::vector<std::int16_t> weights(OUTPUTS * 8);
    for (int c = 0; c < OUTPUTS; ++c) {
        // The starts are even because the row is handed to the filter as pairs of pixels.
        first[c] = 2 * c;
        offset[c] = static_cast<std::size_t>(8 * c);
        for (int k = 0; k < 8; ++k) {
            // Weights run from -4000 to 4000. The largest possible sum is 8 * 4000 * 255 =
            // 8,160,000, below 2^24, so a float holds it exactly.
            weights[offset[c] + k] = static_cast<std::int16_t>(int(random() % 8001) - 4000);
        }
    }
    // A power of two, so that the multiplication adds no rounding and the results can be compared
    // for equality.
    const std::vector<float> scale(OUTPUTS, 0.25f);
    // The arrays are handed over as bare pointers, so the vectors must stay alive and keep their
    // size while the kernels use them. Weight k of output c is weights[offset[c] + k].
    const kestrix::RowTaps taps{first.data(),   count.data(), offset.data(),
                                weights.data(), scale.data(), OUTPUTS};

    const std::vector<kestrix::LanczosKernels> sets = kestrix::supported_lanczos_kernels();
    ASSERT_FALSE(sets.empty());
    for (std::size_t set = 0; set < sets.size(); ++set) {
        SCOPED_TRACE(sets[set].name);
        std::vector<std::int16_t> pairs(PIXELS / 2 * kestrix::PAIR_VALUES);
        sets[set].spread_pairs(pixels.data(), PIXELS, pairs.data());
        std::vector<float> out(OUTPUTS * 4);
        sets[set].filter_row(pairs.data(), taps, out.data());
        for (int c = 0; c < OUTPUTS; ++c) {
            for (int channel = 0; channel < 4; ++channel) {
                int sum = 0;
                for (int k = 0; k < 8; ++k) {
                    // Channel 0 is the lowest byte of the pixel, so the order is blue, green, red,
                    // alpha. The filter's output has to use the same order, four floats for each
                    // output pixel.
                    const int value = (pixels[first[c] + k] >> (8 * channel)) & 0xff;
                    sum += weights[offset[c] + k] * value;
                }
                EXPECT_EQ(out[c * 4 + channel], float(sum) * 0.25f) << c << " " << channel;
            }
        }
    }
}

} // namespace

namespace {

// Pictures far longer than they are wide, or the reverse: each input pixel weighs very little,
// and the weights must still add up to exactly one.
struct ExtremeCase {
    const char* name;
    QSize from;
    QRgb colour;
};

void PrintTo(const ExtremeCase& row, std::ostream* out) {
    *out << row.name;
}

class LanczosExtremeShapeTest : public testing::TestWithParam<ExtremeCase> {};

// All six sizes go through one call, so a strip is both reduced along its length and enlarged
// across its single pixel.
const std::vector<QSize> ICON_SIZES{{256, 256}, {128, 128}, {64, 64}, {48, 48}, {32, 32}, {16, 16}};

// From 4,000,000 pixels to 16, the kernel is stretched 250,000 times and an output pixel in the
// middle draws on about 1.5 million inputs. Rounding errors in so many tiny weights would add up
// to a visible change of colour.
TEST_P(LanczosExtremeShapeTest, FlatStripStaysFlatAtEverySize) {
    const ExtremeCase& row = GetParam();
    const std::vector<QImage> all = resample_lanczos(filled(row.from, row.colour), ICON_SIZES);
    ASSERT_EQ(all.size(), ICON_SIZES.size());
    for (std::size_t s = 0; s < all.size(); ++s) {
        ASSERT_EQ(all[s].size(), ICON_SIZES[s]);
        for (int y = 0; y < all[s].height(); ++y) {
            for (int x = 0; x < all[s].width(); ++x) {
                ASSERT_EQ(raw_pixel(all[s], x, y), row.colour)
                    << ICON_SIZES[s].width() << ": " << x << "," << y;
            }
        }
    }
}

// Wide and tall strips are both needed because the length falls on a different axis in each. The
// half-transparent colour keeps its channels at or below its alpha of 128, as premultiplied pixels
// must.
INSTANTIATE_TEST_SUITE_P(
    Rows, LanczosExtremeShapeTest,
    testing::Values(ExtremeCase{"wide_opaque", {4'000'000, 1}, qRgba(200, 100, 50, 255)},
                    ExtremeCase{"wide_half_transparent", {4'000'000, 1}, qRgba(64, 100, 7, 128)},
                    ExtremeCase{"tall_opaque", {1, 4'000'000}, qRgba(200, 100, 50, 255)},
                    ExtremeCase{"tall_half_transparent", {1, 4'000'000}, qRgba(64, 100, 7, 128)}),
    [](const testing::TestParamInfo<ExtremeCase>& info) { return info.param.name; });

TEST(ResampleLanczos, LongGradientStripsMatchTheReference) {
    // A ramp with a ripple, so that neighbouring weights differ in sign and size.
    constexpr int LENGTH = 400'000;
    QImage wide(LENGTH, 1, QImage::Format_ARGB32);
    auto* line = reinterpret_cast<QRgb*>(wide.scanLine(0));
    for (int x = 0; x < LENGTH; ++x) {
        const int ramp = static_cast<int>(std::int64_t(x) * 255 / LENGTH);
        // Red rises while green falls, blue flips between 0 and 255 every 1,000 pixels, and alpha
        // climbs from 128 to 255, so that premultiplying changes along the strip as well.
        line[x] = qRgba(ramp, 255 - ramp, (x / 1000) % 2 * 255, 128 + ramp / 2);
    }
    // This matrix swaps x and y, so the tall strip holds the same pixels in the same order as the
    // wide one.
    const QImage tall = wide.transformed(QTransform(0, 1, 1, 0, 0, 0));
    ASSERT_EQ(tall.size(), QSize(1, LENGTH));
    for (const QImage& source : {wide, tall}) {
        for (const QSize size : {QSize(16, 16), QSize(48, 48), QSize(3, 5)}) {
            SCOPED_TRACE(testing::Message() << source.width() << " to " << size.width());
            EXPECT_LE(largest_difference(resample_lanczos(source, size),
                                         reference_resample_lanczos(source, size)),
                      1);
        }
    }
}

// Rows handed over one at a time give the very images the whole picture gives, for a picture
// shared among threads or not, reduced or enlarged.
TEST(LanczosStream, GivesWhatTheWholePictureGives) {
    // The empty size is included because the stream has to leave a null image in its place, just
    // as the whole-picture call does.
    const std::vector<QSize> sizes{{256, 256}, {16, 16}, {40, 7}, {0, 5}};
    // The second picture is exactly four times as tall as it is wide, the limit that takes() still
    // accepts; 10 x 41 below is just past it.
    for (const QSize picture_size : {QSize(1300, 1100), QSize(37, 148), QSize(1000, 3)}) {
        SCOPED_TRACE(picture_size.width());
        const QImage picture =
            random_picture(picture_size, QImage::Format_ARGB32_Premultiplied, 77);
        ASSERT_TRUE(kestrix::LanczosStream::takes(picture_size));
        // The order of use is to ask takes() first, create the stream with the picture's size, add
        // each row from the top down, and only then fetch the images.
        kestrix::LanczosStream stream(picture_size, sizes);
        for (int y = 0; y < picture.height(); ++y) {
            // Rows are passed as raw premultiplied pixels, which is why the picture is made in
            // that format.
            stream.add_row(reinterpret_cast<const QRgb*>(picture.constScanLine(y)));
        }
        const std::vector<QImage> streamed = stream.images();
        const std::vector<QImage> whole = resample_lanczos(picture, sizes);
        ASSERT_EQ(streamed.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // Exact equality, with no level of tolerance: streaming may change how the rows arrive
            // but not the arithmetic.
            EXPECT_EQ(streamed[i], whole[i]) << i;
        }
    }
    // Taller than four times its width, a picture is resampled on its side, never streamed.
    EXPECT_FALSE(kestrix::LanczosStream::takes(QSize(10, 41)));
}

} // namespace
