#pragma once

#include "lanczos_kernels.h"

// The kernels in the x86 instruction sets, each in a file of its own so that only the AVX2 one is
// built for AVX2. Elsewhere there are none.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#define KESTRIX_X86_KERNELS 1

namespace kestrix {

void spread_pairs_sse2(const QRgb* pixels, int count, std::int16_t* pairs);
void filter_row_sse2(const std::int16_t* pairs, const RowTaps& taps, float* out);
void filter_row_avx2(const std::int16_t* pairs, const RowTaps& taps, float* out);

} // namespace kestrix

#endif
