#pragma once

#include <QSize>

namespace kestrix {

// How many times the side it is resampled to a picture decoded at M/8 must keep, on each axis,
// M - 1 its index: the decoders' own reductions are cruder than the Lanczos filter. Measured on
// photos with sharp colour edges and noise, against resampling the whole picture: at these
// margins each icon size stays within 4 levels, and mostly within 3. An eighth is the blocks'
// averages alone, and a half enlarges subsampled colour inside the transform: both need three
// times the side (at 2.5 they reach 4 levels); a quarter and three eighths are within 3 at 2.5.
// Photographs only: on text, saturated blocks and noise the reduced transform, which averages
// before it clips, came out tens of levels off at any M.
inline constexpr double REDUCED_MARGINS[] = {3.0, 2.5, 2.5, 3.0};

// The size a picture is resampled to at most, given its own size as shown (orientation applied);
// an empty size where every pixel is wanted.
using NeededSize = QSize (*)(QSize picture);

// The scaled size to ask Qt's JPEG reader for, so that libjpeg decodes a picture stored as
// `stored` at M/8 of its size and nothing resamples it again: M the smallest that leaves each side
// at least its REDUCED_MARGINS times that of `needed` (both before any EXIF turn), and at most 4.
// Above one half, libjpeg enlarges subsampled colour inside its transform, which differs from the
// smoothing of its whole decoding by up to 5 levels at sharp colour edges. Qt's reader takes M =
// ceil(8 / f), f = min(stored / asked) over the two sides, and libjpeg makes ceil(side * M / 8);
// where these disagree with the size asked, the reader scales its result once more with
// QImage::scaled, so such an M is never chosen. An empty size when the whole picture must be
// decoded.
QSize jpeg_reduced_size(QSize stored, QSize needed);

// How many times the side it is resampled to a lossless WebP decoded smaller by libwebp keeps, on
// each axis: libwebp's scaling averages whole areas, cruder than the Lanczos filter. Lossless
// pictures are mostly drawn ones, and on text, saturated blocks, noise and zone plates the icon
// came out 19 levels off at three times, 9 at four, 6 at six, and within 4 at eight.
inline constexpr double WEBP_MARGIN = 8.0;

// The size a lossless WebP stored as `stored` is decoded at, for a picture resampled to `needed` at
// most: the picture's proportions, each side at least WEBP_MARGIN times that of `needed`. An
// empty size when that is no smaller than the picture.
QSize webp_reduced_size(QSize stored, QSize needed);

} // namespace kestrix
