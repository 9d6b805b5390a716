#pragma once

#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrix {

// Inner loops of the resampler, in the best instruction set the processor offers, or in plain
// C++ where it offers none that is known here.
//
// Pixels are spread in pairs for multiply-and-add on 16-bit lanes: pair p holds the channels of
// pixels 2p and 2p + 1 side by side, blue, blue, green, green, red, red, alpha, alpha.
inline constexpr int PAIR_VALUES = 8;
// Taps of one output pixel start at an even input pixel and come in groups of this many.
inline constexpr int TAP_GROUP = 4;

// Fixed-point taps of consecutive output pixels along a row. Output pixel c reads input pixels
// first[c] to first[c] + count[c] - 1 (first even, count a multiple of TAP_GROUP, both relative
// to the start of the spread row) with weights[offset[c] + k], whose sum is 1 / scale[c].
struct RowTaps final {
    const int* first;
    const int* count;
    const std::size_t* offset;
    const std::int16_t* weights;
    const float* scale;
    int outputs;
};

struct LanczosKernels final {
    // The instruction set, as "plain", "sse2" or "avx2".
    const char* name;
    // Spreads count pixels (a multiple of TAP_GROUP) into count / 2 pairs.
    void (*spread_pairs)(const QRgb* pixels, int count, std::int16_t* pairs);
    // Filters one spread row: adds four floats (blue, green, red, alpha) to out for each output
    // pixel, so that a long run of taps can be filtered a piece at a time.
    void (*filter_row)(const std::int16_t* pairs, const RowTaps& taps, float* out);
};

// Every kernel set this processor runs, from the plain one, which runs everywhere, to the fastest.
// They give exactly the same results, since they do the same integer arithmetic; the choice among
// them is made at run time, not by the build.
std::vector<LanczosKernels> supported_lanczos_kernels();

// The fastest of them.
const LanczosKernels& lanczos_kernels();

} // namespace kestrix
