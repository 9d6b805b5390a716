#include "reduced_decode.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrix {

namespace {

constexpr int EIGHTHS = 8;
constexpr int HALF = 4;
static_assert(std::size(REDUCED_MARGINS) == HALF);

// libjpeg's size of one side decoded at scale / 8: rounded up.
int jpeg_side(int side, int scale) {
    return int((qint64(side) * scale + EIGHTHS - 1) / EIGHTHS);
}

// The scale Qt's JPEG reader hands libjpeg for a scaled size, worked out as it does, in doubles.
int qt_jpeg_scale(QSize stored, QSize asked) {
    const double f =
        std::min(double(stored.width()) / asked.width(), double(stored.height()) / asked.height());
    return std::clamp(int(std::ceil(EIGHTHS / f)), 1, EIGHTHS);
}

} // namespace

QSize jpeg_reduced_size(QSize stored, QSize needed) {
    if (stored.isEmpty() || needed.isEmpty()) {
        return {};
    }
    for (int scale = 1; scale <= HALF; ++scale) {
        const QSize decoded(jpeg_side(stored.width(), scale), jpeg_side(stored.height(), scale));
        const double margin = REDUCED_MARGINS[scale - 1];
        if (decoded.width() < margin * needed.width() ||
            decoded.height() < margin * needed.height()) {
            continue;
        }
        if (qt_jpeg_scale(stored, decoded) == scale) {
            return decoded;
        }
    }
    return {};
}

QSize webp_reduced_size(QSize stored, QSize needed) {
    if (stored.isEmpty() || needed.isEmpty()) {
        return {};
    }
    const double scale = WEBP_MARGIN * std::max(double(needed.width()) / stored.width(),
                                                double(needed.height()) / stored.height());
    const auto side = [scale](int whole) {
        // Rounding of the product must not add a pixel where the side is exact.
        constexpr double SLACK = 1e-9;
        return std::max(int(std::ceil(whole * scale - SLACK)), 1);
    };
    const QSize decoded(side(stored.width()), side(stored.height()));
    if (decoded.width() >= stored.width() || decoded.height() >= stored.height()) {
        return {};
    }
    return decoded;
}

} // namespace kestrix
