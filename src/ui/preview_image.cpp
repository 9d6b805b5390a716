/*
 * Turns a decoded picture into what the preview shows: a picture with an alpha channel is first
 * laid over a checkerboard, then the result is resampled to fit PREVIEW_BOX. Because the blending
 * comes first, the squares are measured in the picture's own pixels and scale with it.
 */
#include "ui/preview_image.h"

#include "folder/lanczos.h"

#include <algorithm>

namespace kestrix {

namespace {

constexpr int SQUARE = 16;
constexpr QRgb BOARD_EVEN = qRgb(0x2a, 0x2a, 0x3a);
constexpr QRgb BOARD_ODD = qRgb(0x1e, 0x1e, 0x2e);

// Source-over of a premultiplied pixel onto an opaque one.
QRgb over(QRgb top, QRgb below) {
    const int rest = 255 - qAlpha(top);
    // Adding 127 rounds the division to the nearest: a top alpha of 128 leaves rest at 127, so a
    // lower 42 adds (5334 + 127) / 255 = 21.
    const auto mix = [rest](int upper, int lower) { return upper + (lower * rest + 127) / 255; };
    return qRgb(mix(qRed(top), qRed(below)), mix(qGreen(top), qGreen(below)),
                mix(qBlue(top), qBlue(below)));
}

QImage over_checkerboard(const QImage& picture) {
    // An opaque picture hides the whole board.
    if (!picture.hasAlphaChannel()) {
        return picture;
    }
    const QImage top = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(top.size(), QImage::Format_RGB32);
    for (int y = 0; y < top.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(top.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < top.width(); ++x) {
            const bool even = ((x / SQUARE + y / SQUARE) % 2) == 0;
            out[x] = over(in[x], even ? BOARD_EVEN : BOARD_ODD);
        }
    }
    return result;
}

} // namespace

QSize preview_size(QSize picture) {
    const double ratio = std::min(double(PREVIEW_BOX.width()) / picture.width(),
                                  double(PREVIEW_BOX.height()) / picture.height());
    // A very thin picture would lose a side: 1 pixel at ratio 0.5 truncates to 0, so it is raised
    // to 1.
    return {std::max(1, int(picture.width() * ratio)), std::max(1, int(picture.height() * ratio))};
}

QImage preview_image(const QImage& picture) {
    return resample_lanczos(over_checkerboard(picture), preview_size(picture.size()));
}

} // namespace kestrix
