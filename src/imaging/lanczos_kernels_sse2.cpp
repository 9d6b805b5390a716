/*
 * Turns four pixels at a time into 16-bit channel pairs, then weighs those pairs into one float
 * pixel per output, using unaligned loads and stores throughout. The spread row written by the
 * first function is the layout the second multiplies, so both must keep the same lane order.
 */
#include "lanczos_kernels_x86.h"

#ifdef KESTRIX_X86_KERNELS

#include <immintrin.h>

namespace kestrix {

void spread_pairs_sse2(const QRgb* pixels, int count, std::int16_t* pairs) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < count; i += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        // Pixels 0 2 1 3, then the bytes of 0 and 2 interleaved with those of 1 and 3.
        const __m128i crossed = _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i bytes = _mm_unpacklo_epi8(crossed, _mm_srli_si128(crossed, 8));
        auto* out = reinterpret_cast<__m128i*>(pairs + i / 2 * PAIR_VALUES);
        // Interleaving with zero widens each byte to 16 bits, 0 to 255, so the signed multiply
        // never sees a negative sample.
        _mm_storeu_si128(out, _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(bytes, zero));
    }
}

void filter_row_sse2(const std::int16_t* pairs, const RowTaps& taps, float* out) {
    for (int c = 0; c < taps.outputs; ++c) {
        const __m128 scale = _mm_set1_ps(taps.scale[c]);
        // An even first makes this a whole pair: first 6 gives value 24, register 3.
        const auto* pair =
            reinterpret_cast<const __m128i*>(pairs + taps.first[c] / 2 * PAIR_VALUES);
        const std::int16_t* weights = taps.weights + taps.offset[c];
        __m128i even = _mm_setzero_si128();
        __m128i odd = _mm_setzero_si128();
        for (int k = 0; k < taps.count[c]; k += TAP_GROUP) {
            const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights + k));
            // Copies weights 0 and 1 as one 32-bit unit, so each madd lane yields one channel's
            // pixel 0 * weight 0 + pixel 1 * weight 1.
            const __m128i first = _mm_shuffle_epi32(four, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128i second = _mm_shuffle_epi32(four, _MM_SHUFFLE(1, 1, 1, 1));
            even = _mm_add_epi32(even, _mm_madd_epi16(_mm_loadu_si128(pair + k / 2), first));
            odd = _mm_add_epi32(odd, _mm_madd_epi16(_mm_loadu_si128(pair + k / 2 + 1), second));
        }
        const __m128 sum = _mm_cvtepi32_ps(_mm_add_epi32(even, odd));
        // Adds to what out holds, so it must be initialised before the first piece.
        _mm_storeu_ps(out + 4 * c, _mm_add_ps(_mm_loadu_ps(out + 4 * c), _mm_mul_ps(sum, scale)));
    }
}

} // namespace kestrix

#endif
