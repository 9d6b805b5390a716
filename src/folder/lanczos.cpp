#include "folder/lanczos.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <new>
#include <numbers>

namespace kestrix {

namespace {

constexpr double LOBES = 3.0;
constexpr std::size_t CHANNELS = 4;

double sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double angle = std::numbers::pi * x;
    return std::sin(angle) / angle;
}

double lanczos(double x) {
    return std::abs(x) < LOBES ? sinc(x) * sinc(x / LOBES) : 0.0;
}

bool is_32_bit(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// Red, green, blue and alpha of one stored pixel, premultiplied. Done here rather than by
// converting the whole picture first: the picture may be large and is resampled to several sizes.
std::array<double, CHANNELS> premultiplied(QRgb pixel, QImage::Format format) {
    const double alpha = format == QImage::Format_RGB32 ? 255.0 : qAlpha(pixel);
    const double scale = format == QImage::Format_ARGB32 ? alpha / 255.0 : 1.0;
    return {qRed(pixel) * scale, qGreen(pixel) * scale, qBlue(pixel) * scale, alpha};
}

// The value of one channel as a byte; a colour may not exceed its alpha in premultiplied data.
int to_byte(double value, int ceiling) {
    return static_cast<int>(std::clamp(std::lround(value), 0L, static_cast<long>(ceiling)));
}

} // namespace

std::vector<LanczosTaps> lanczos_taps(int in_size, int out_size) {
    const double scale = static_cast<double>(in_size) / out_size;
    const double stretch = std::max(scale, 1.0);
    const double support = LOBES * stretch;
    std::vector<LanczosTaps> all(static_cast<std::size_t>(out_size));
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        // Input pixel j is in reach while |j + 0.5 - centre| < support.
        const int first = std::max(0, static_cast<int>(std::floor(centre - support - 0.5)) + 1);
        const int last =
            std::min(in_size - 1, static_cast<int>(std::ceil(centre + support - 0.5)) - 1);
        LanczosTaps& taps = all[static_cast<std::size_t>(i)];
        taps.first = first;
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            taps.weights.push_back(lanczos((j + 0.5 - centre) / stretch));
            sum += taps.weights.back();
        }
        for (double& weight : taps.weights) {
            weight /= sum;
        }
    }
    return all;
}

QImage resample_lanczos(const QImage& source, QSize size) {
    if (source.isNull() || size.isEmpty()) {
        return {};
    }
    const QImage input = is_32_bit(source.format())
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage output(size, QImage::Format_ARGB32_Premultiplied);
    if (input.isNull() || output.isNull()) {
        throw std::bad_alloc();
    }
    const std::vector<LanczosTaps> columns = lanczos_taps(input.width(), size.width());
    const std::vector<LanczosTaps> rows = lanczos_taps(input.height(), size.height());

    // Across: every input row becomes size.width() pixels, kept unrounded as floats (red, green,
    // blue, alpha) so that the second pass does not build on rounding errors of the first.
    const std::size_t row_values = static_cast<std::size_t>(size.width()) * CHANNELS;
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

    // Down: every output row is a weighted sum of whole rows of the first pass.
    std::vector<double> sum(row_values);
    for (int y = 0; y < size.height(); ++y) {
        const LanczosTaps& taps = rows[static_cast<std::size_t>(y)];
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
            const int alpha = to_byte(pixel[3], 255);
            line[x] = qRgba(to_byte(pixel[0], alpha), to_byte(pixel[1], alpha),
                            to_byte(pixel[2], alpha), alpha);
        }
    }
    return output;
}

} // namespace kestrix
