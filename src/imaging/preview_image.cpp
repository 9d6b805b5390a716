#include "preview_image.h"

#include "lanczos.h"

#include <algorithm>

namespace kestrix {

namespace {

constexpr int SQUARE = 16;
constexpr QRgb BOARD_EVEN = qRgb(0x2a, 0x2a, 0x3a);
constexpr QRgb BOARD_ODD = qRgb(0x1e, 0x1e, 0x2e);

// Source-over of a premultiplied pixel onto an opaque one.
QRgb over(QRgb top, QRgb below) {
    const int rest = 255 - qAlpha(top);
    const auto mix = [rest](int upper, int lower) { return upper + (lower * rest + 127) / 255; };
    return qRgb(mix(qRed(top), qRed(below)), mix(qGreen(top), qGreen(below)),
                mix(qBlue(top), qBlue(below)));
}

} // namespace

QSize preview_size(QSize picture) {
    const double ratio = std::min(double(PREVIEW_BOX.width()) / picture.width(),
                                  double(PREVIEW_BOX.height()) / picture.height());
    return {std::max(1, int(picture.width() * ratio)), std::max(1, int(picture.height() * ratio))};
}

QImage preview_image(const QImage& picture) {
    const QSize size = preview_size(picture.size());
    // An opaque picture hides the whole board.
    if (!picture.hasAlphaChannel()) {
        return resample_lanczos(picture, size);
    }
    const QImage top = picture.format() == QImage::Format_ARGB32 ||
                               picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The board is laid under each row as the resampler reads it, never as a picture of its own.
    const auto over_board = [&top](int y, int x0, int x1, QRgb* out) {
        read_premultiplied(top, y, x0, x1, out);
        for (int x = x0; x < x1; ++x) {
            QRgb& pixel = out[x - x0];
            if (qAlpha(pixel) != 255) {
                pixel = over(pixel, (x / SQUARE + y / SQUARE) % 2 == 0 ? BOARD_EVEN : BOARD_ODD);
            }
        }
    };
    return resample_lanczos(top.size(), over_board, {size}).front();
}

} // namespace kestrix
