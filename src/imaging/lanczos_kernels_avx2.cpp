// Built with AVX2 enabled: nothing here may run before the processor is known to have it, and
// nothing inline from a header is used, lest the linker keep its AVX2 copy for everyone.

#include "lanczos_kernels_x86.h"

#ifdef KESTRIX_X86_KERNELS

#include <immintrin.h>

namespace kestrix {

void filter_row_avx2(const std::int16_t* pairs, const RowTaps& taps, float* out) {
    // Weights 0 and 1 across the low half, 2 and 3 across the high half.
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (int c = 0; c < taps.outputs; ++c) {
        const __m128 scale = _mm_set1_ps(taps.scale[c]);
        const std::int16_t* pair = pairs + taps.first[c] / 2 * PAIR_VALUES;
        const std::int16_t* weights = taps.weights + taps.offset[c];
        __m256i sum = _mm256_setzero_si256();
        for (int k = 0; k < taps.count[c]; k += TAP_GROUP) {
            const __m256i four =
                _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(_mm_loadl_epi64(
                                                reinterpret_cast<const __m128i*>(weights + k))),
                                            spread);
            const __m256i values =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair + k / 2 * PAIR_VALUES));
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(values, four));
        }
        const __m128i halves =
            _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        const __m128 filtered = _mm_mul_ps(_mm_cvtepi32_ps(halves), scale);
        _mm_storeu_ps(out + 4 * c, _mm_add_ps(_mm_loadu_ps(out + 4 * c), filtered));
    }
}

} // namespace kestrix

#endif
