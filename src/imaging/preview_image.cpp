#include "preview_image.h"

#include "lanczos.h"
#include "picture.h"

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

// The board's colour under the picture pixel (x, y).
QRgb board(int x, int y) {
    return (x / SQUARE + y / SQUARE) % 2 == 0 ? BOARD_EVEN : BOARD_ODD;
}

} // namespace

QSize preview_size(QSize picture) {
    const double ratio = std::min(double(PREVIEW_BOX.width()) / picture.width(),
                                  double(PREVIEW_BOX.height()) / picture.height());
    return {std::max(1, int(picture.width() * ratio)), std::max(1, int(picture.height() * ratio))};
}

namespace {

// The pixels of a picture of size whole, which they may stand for at a reduced size: the board's
// squares stay 16 pixels of the whole picture.
QImage preview_of(const QImage& picture, QSize whole) {
    const QSize size = preview_size(whole);
    // An opaque picture hides the whole board.
    if (!picture.hasAlphaChannel()) {
        return resample_lanczos(picture, size);
    }
    const QImage top = picture.format() == QImage::Format_ARGB32 ||
                               picture.format() == QImage::Format_ARGB32_Premultiplied
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double x_scale = double(whole.width()) / picture.width();
    const double y_scale = double(whole.height()) / picture.height();
    // The board is laid under each row as the resampler reads it, never as a picture of its own.
    const auto over_board = [&](int y, int x0, int x1, QRgb* out) {
        read_premultiplied(top, y, x0, x1, out);
        const int board_y = int(y * y_scale);
        for (int x = x0; x < x1; ++x) {
            QRgb& pixel = out[x - x0];
            if (qAlpha(pixel) != 255) {
                pixel = over(pixel, board(int(x * x_scale), board_y));
            }
        }
    };
    return resample_lanczos(top.size(), over_board, {size}).front();
}

} // namespace

QImage preview_image(const QImage& picture) {
    return preview_of(picture, picture.size());
}

QImage preview_image(const ReducedPicture& picture) {
    return preview_of(picture.pixels, picture.size);
}

QImage preview_image(const PictureStream& picture) {
    const auto over_board = [](int y, QRgb* row, int width) {
        for (int x = 0; x < width; ++x) {
            if (qAlpha(row[x]) != 255) {
                row[x] = over(row[x], board(x, y));
            }
        }
    };
    return picture.resample({preview_size(picture.size())}, over_board).front();
}

QImage preview_image(const VectorPicture& picture) {
    const QSize size = preview_size(picture.size());
    const QImage top = picture.draw(size);
    // The board in picture pixels, stretched as the vector is: each shown pixel takes the square
    // under its centre, so the squares keep sharp edges like the vector's own.
    const double x_scale = double(picture.size().width()) / size.width();
    const double y_scale = double(picture.size().height()) / size.height();
    QImage shown(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(top.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(shown.scanLine(y));
        const int board_y = int((y + 0.5) * y_scale);
        for (int x = 0; x < size.width(); ++x) {
            out[x] = over(in[x], board(int((x + 0.5) * x_scale), board_y));
        }
    }
    return shown;
}

QImage preview_image(const Picture& picture) {
    return std::visit([](const auto& shown) { return preview_image(shown); }, picture);
}

} // namespace kestrix
