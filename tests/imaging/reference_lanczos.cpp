/*
 * Resamples in two passes: first across every input row to the output's width, then down the
 * columns of that result to its height. Pixels are read as premultiplied doubles, so a transparent
 * pixel's colour weighs nothing in its neighbours. Sums are kept in double, stored as floats
 * between the passes, and rounded to bytes only when the output row is written.
 */
#include "reference_lanczos.h"

#include "lanczos.h"
#include "picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace kestrix {

namespace {

constexpr std::size_t CHANNELS = 4;

// Only straight ARGB32 is scaled: red 200 with alpha 51 becomes 200 * 51 / 255 = 40. RGB32's
// fourth byte is not alpha, so 255 stands in for it.
std::array<double, CHANNELS> premultiplied(QRgb pixel, QImage::Format format) {
    const double alpha = format == QImage::Format_RGB32 ? 255.0 : qAlpha(pixel);
    const double scale = format == QImage::Format_ARGB32 ? alpha / 255.0 : 1.0;
    return {qRed(pixel) * scale, qGreen(pixel) * scale, qBlue(pixel) * scale, alpha};
}

// Lanczos weights can be negative, so a sum may fall outside the byte range: -3.2 gives 0, and
// 130.4 under a ceiling of 128 gives 128.
int to_byte(double value, int ceiling) {
    return static_cast<int>(std::clamp(std::lround(value), 0L, static_cast<long>(ceiling)));
}

} // namespace

QImage reference_resample_lanczos(const QImage& source, QSize size) {
    if (source.isNull() || size.isEmpty()) {
        return {};
    }
    const QImage input = is_32_bit_format(source.format())
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage output(size, QImage::Format_ARGB32_Premultiplied);
    const std::vector<LanczosTaps> columns = lanczos_taps(input.width(), size.width());
    const std::vector<LanczosTaps> rows = lanczos_taps(input.height(), size.height());

    const std::size_t row_values = static_cast<std::size_t>(size.width()) * CHANNELS;
    // Output width by input height: 100 x 80 going to 50 x 40 holds 50 x 80 pixels.
    std::vector<float> between(row_values * static_cast<std::size_t>(input.height()));
    for (int y = 0; y < input.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(input.constScanLine(y));
        float* values = between.data() + row_values * static_cast<std::size_t>(y);
        for (const LanczosTaps& taps : columns) {
            std::array<double, CHANNELS> sum{};
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                const std::array<double, CHANNELS> pixel =
                    premultiplied(line[static_cast<std::size_t>(taps.first) + k], input.format());
                for (std::size_t c = 0; c < CHANNELS; ++c) {
                    sum[c] += taps.weights[k] * pixel[c];
                }
            }
            for (const double value : sum) {
                *values++ = static_cast<float>(value);
            }
        }
    }

    std::vector<double> sum(row_values);
    for (int y = 0; y < size.height(); ++y) {
        const LanczosTaps& taps = rows[static_cast<std::size_t>(y)];
        // The buffer is reused from row to row, so the last row's sums must go first.
        std::fill(sum.begin(), sum.end(), 0.0);
        for (std::size_t k = 0; k < taps.weights.size(); ++k) {
            const float* values =
                between.data() + row_values * (static_cast<std::size_t>(taps.first) + k);
            for (std::size_t v = 0; v < row_values; ++v) {
                sum[v] += taps.weights[k] * values[v];
            }
        }
        auto* line = reinterpret_cast<QRgb*>(output.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const double* pixel = sum.data() + static_cast<std::size_t>(x) * CHANNELS;
            // Alpha comes first because its rounded byte is the ceiling of the three colours:
            // premultiplied pixels may not hold a colour above their alpha.
            const int alpha = to_byte(pixel[3], 255);
            line[x] = qRgba(to_byte(pixel[0], alpha), to_byte(pixel[1], alpha),
                            to_byte(pixel[2], alpha), alpha);
        }
    }
    return output;
}

} // namespace kestrix
