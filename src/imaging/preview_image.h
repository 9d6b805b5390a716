#pragma once

#include "picture.h"

#include <QImage>
#include <QSize>

namespace kestrix {

// The largest size a picture is shown at in the preview.
inline constexpr QSize PREVIEW_BOX{640, 176};

// The size a w x h picture is shown at: scaled by min(640 / w, 176 / h) so that it touches the
// box, each side truncated, and never below one pixel.
QSize preview_size(QSize picture);

// The picture laid over a checkerboard of 16-pixel squares (in picture pixels, so they scale with
// it) through its own alpha, then resampled to preview_size. Transparent parts show the board.
QImage preview_image(const QImage& picture);

// A vector drawn at preview_size of the size it declares, over the same board (its squares
// stretched with the picture, as for any other). Throws what VectorPicture::draw throws.
QImage preview_image(const VectorPicture& picture);

// Either of the above.
QImage preview_image(const Picture& picture);

} // namespace kestrix
