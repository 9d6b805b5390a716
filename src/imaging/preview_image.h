#pragma once

#include "picture.h"

#include <QImage>
#include <QSize>

namespace kestrix {

// The largest size a picture is shown at in the preview.
inline constexpr QSize PREVIEW_BOX{640, 176};

// The size a w x h picture is shown at: scaled by min(640 / w, 176 / h) so that it touches the
// box, each side truncated, and never below one pixel. Also what a picture is read for to be
// previewed (see read_picture).
QSize preview_size(QSize picture);

// The picture laid over a checkerboard of 16-pixel squares (in picture pixels, so they scale with
// it) through its own alpha, then resampled to preview_size. Transparent parts show the board.
QImage preview_image(const QImage& picture);

// The same for pixels decoded smaller than the picture: shown at preview_size of the picture's own
// size, the squares 16 of its pixels.
QImage preview_image(const ReducedPicture& picture);

// The same for a PNG decoded row by row, the board laid under each row as it comes.
QImage preview_image(const PictureStream& picture);

// A vector drawn at preview_size of the size it declares, over the same board (its squares
// stretched with the picture, as for any other). Throws what VectorPicture::draw throws.
QImage preview_image(const VectorPicture& picture);

// Any of the above.
QImage preview_image(const Picture& picture);

} // namespace kestrix
