#pragma once

#include "lanczos_kernels.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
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

// Writes pixels x0 to x1 - 1 of row y of a picture to out, premultiplied. Called from several
// threads at once, each with rows of its own.
using PremultipliedRows = std::function<void(int y, int x0, int x1, QRgb* out)>;

// Pixels x0 to x1 - 1 of row y of an image in a 32-bit format (see
// is_32_bit_format), premultiplied.
void read_premultiplied(const QImage& image, int y, int x0, int x1, QRgb* out);

// Resamples a picture of the given size, read row by row, to exactly each of the sizes with the
// taps above, stretching it when the aspect ratio changes. Every row is read once for all sizes,
// in pieces of bounded length; only a very wide picture, whose taps would not fit a few
// megabytes, is read once for each slice of output columns. Nothing of picture size is held, so
// a picture of any shape costs little beyond its own decode. Horizontal weights are fixed-point
// and sum to exactly one, and the vertical pass sums in floats; the result is within one level of
// the same filter computed in doubles, and a plain colour stays exactly that colour. Rounds to
// nearest and keeps every colour within its alpha. Large pictures are shared among the processor's
// cores. Returns one Format_ARGB32_Premultiplied image per size, null where the size is empty or
// the picture is. Throws std::bad_alloc when the memory cannot be had, and whatever rows throws.
// Every kernel set gives the same images; tests and benchmarks choose one, the rest take the
// fastest.
std::vector<QImage> resample_lanczos(QSize picture, const PremultipliedRows& rows,
                                     const std::vector<QSize>& sizes,
                                     const LanczosKernels& kernels = lanczos_kernels());

// The same for a picture in memory. RGB32, ARGB32 and ARGB32_Premultiplied sources are read as
// they are, others converted first. A picture much taller than wide is resampled on its side,
// which is far cheaper and gives the same result within that level.
std::vector<QImage> resample_lanczos(const QImage& source, const std::vector<QSize>& sizes,
                                     const LanczosKernels& kernels = lanczos_kernels());

// One size of the above.
QImage resample_lanczos(const QImage& source, QSize size,
                        const LanczosKernels& kernels = lanczos_kernels());

// Resamples a picture whose rows come one at a time, top to bottom, each once, as a decoder gives
// them: the picture is never held. Each row is filtered across and gathered as it comes, on the
// calling thread, with the same taps and sums as resample_lanczos, so the images are the same.
class LanczosStream final {
public:
    // Whether a picture of this size is resampled so: not so tall that it must be resampled on its
    // side, nor so wide that the taps of all its columns would not fit a few megabytes.
    static bool takes(QSize picture);

    LanczosStream(QSize picture, const std::vector<QSize>& sizes,
                  const LanczosKernels& kernels = lanczos_kernels());
    LanczosStream(const LanczosStream&) = delete;
    LanczosStream& operator=(const LanczosStream&) = delete;
    ~LanczosStream();

    // The next row: the picture's width in premultiplied pixels.
    void add_row(const QRgb* row);

    // One Format_ARGB32_Premultiplied image per size, once every row is in; null where the size
    // is empty. Called once.
    std::vector<QImage> images();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace kestrix
