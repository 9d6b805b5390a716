#pragma once

#include <QImage>
#include <QSize>

namespace kestrix {

// Resamples a 32-bit picture to exactly the given size with a Lanczos filter (a = 3), stretching
// it when the aspect ratio changes. Works in premultiplied alpha, so transparent pixels lend no
// colour to their neighbours. Returns a Format_ARGB32_Premultiplied image.
QImage resample_lanczos(const QImage& source, QSize size);

} // namespace kestrix
