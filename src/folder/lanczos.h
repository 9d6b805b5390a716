#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace kestrix {

// The filter taps of one output pixel along one axis: weights[k] belongs to input pixel first + k.
struct LanczosTaps final {
    int first = 0;
    std::vector<double> weights;
};

// The Lanczos (a = 3) taps of every output pixel when in_size pixels become out_size pixels
// along one axis (both at least 1). Input pixel j sits at j + 0.5 and output pixel i at
// (i + 0.5) * in_size / out_size; a reduction stretches the kernel by in_size / out_size, an
// enlargement does not. Taps that would fall outside the picture are left out and the rest are
// normalised to sum to 1, so edges keep their brightness.
std::vector<LanczosTaps> lanczos_taps(int in_size, int out_size);

// Resamples a picture to exactly the given size with the taps above, one pass per axis, stretching
// it when the aspect ratio changes. Works in premultiplied alpha, so transparent pixels lend no
// colour to their neighbours; rounds to nearest and keeps every colour within its alpha.
// RGB32, ARGB32 and ARGB32_Premultiplied sources are read as they are, others converted first.
// Returns a Format_ARGB32_Premultiplied image, or a null image when the source is null or the
// size is empty. Throws std::bad_alloc when the memory cannot be had.
QImage resample_lanczos(const QImage& source, QSize size);

} // namespace kestrix
