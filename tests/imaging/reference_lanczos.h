#pragma once

#include <QImage>
#include <QSize>

namespace kestrix {

// The resampler written the plain way, in doubles straight from the taps, kept as the measure of
// the fast one: same taps, premultiplied alpha, floats between the two passes, round to nearest,
// colours kept within their alpha. Any format goes in; Format_ARGB32_Premultiplied comes out, or
// a null image when the source is null or the size is empty.
QImage reference_resample_lanczos(const QImage& source, QSize size);

} // namespace kestrix
