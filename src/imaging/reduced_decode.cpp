#include "reduced_decode.h"

#include <algorithm>
#include <cmath>

namespace kestrix {

namespace {

constexpr int EIGHTHS = 8;
constexpr int HALF = 4;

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
        if (decoded.width() < qint64(REDUCED_MARGIN) * needed.width() ||
            decoded.height() < qint64(REDUCED_MARGIN) * needed.height()) {
            continue;
        }
        if (qt_jpeg_scale(stored, decoded) == scale) {
            return decoded;
        }
    }
    return {};
}

} // namespace kestrix
