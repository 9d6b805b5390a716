#include "lanczos_kernels.h"

#include "lanczos_kernels_x86.h"

#if defined(KESTRIX_X86_KERNELS) && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace kestrix {

namespace {

void spread_pairs_plain(const QRgb* pixels, int count, std::int16_t* pairs) {
    for (int i = 0; i < count; i += 2) {
        for (int channel = 0; channel < 4; ++channel) {
            const int shift = 8 * channel;
            pairs[2 * channel] = static_cast<std::int16_t>((pixels[i] >> shift) & 0xff);
            pairs[2 * channel + 1] = static_cast<std::int16_t>((pixels[i + 1] >> shift) & 0xff);
        }
        pairs += PAIR_VALUES;
    }
}

// The SIMD sets' arithmetic lane by lane: 32-bit integer sums, which no order of adding can
// change, then one float conversion and a multiplication by a power of two. Lanes of the same
// channel are summed apart and joined at the end, which compilers turn into vector code.
void filter_row_plain(const std::int16_t* pairs, const RowTaps& taps, float* out) {
    for (int c = 0; c < taps.outputs; ++c) {
        const std::int16_t* pair = pairs + taps.first[c] / 2 * PAIR_VALUES;
        const std::int16_t* weights = taps.weights + taps.offset[c];
        std::int32_t lanes[PAIR_VALUES] = {};
        for (int k = 0; k < taps.count[c]; k += 2) {
            for (int v = 0; v < PAIR_VALUES; ++v) {
                lanes[v] += pair[v] * weights[k + v % 2];
            }
            pair += PAIR_VALUES;
        }
        for (int channel = 0; channel < 4; ++channel) {
            const std::int32_t sum = lanes[2 * channel] + lanes[2 * channel + 1];
            out[4 * c + channel] += static_cast<float>(sum) * taps.scale[c];
        }
    }
}

#ifdef KESTRIX_X86_KERNELS

#if defined(_MSC_VER) && !defined(__clang__)

bool has_sse2() {
#ifdef _M_X64
    return true;
#else
    int info[4];
    __cpuid(info, 1);
    return (info[3] & (1 << 26)) != 0;
#endif
}

// AVX2 in the processor, and the system saving the YMM registers across thread switches.
bool has_avx2() {
    int info[4];
    __cpuid(info, 0);
    if (info[0] < 7) {
        return false;
    }
    __cpuid(info, 1);
    const int osxsave_and_avx = (1 << 27) | (1 << 28);
    if ((info[2] & osxsave_and_avx) != osxsave_and_avx || (_xgetbv(0) & 0x6) != 0x6) {
        return false;
    }
    __cpuidex(info, 7, 0);
    return (info[1] & (1 << 5)) != 0;
}

#else

bool has_sse2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

#endif

} // namespace

std::vector<LanczosKernels> supported_lanczos_kernels() {
    std::vector<LanczosKernels> kernels{{"plain", spread_pairs_plain, filter_row_plain}};
#ifdef KESTRIX_X86_KERNELS
    if (has_sse2()) {
        kernels.push_back({"sse2", spread_pairs_sse2, filter_row_sse2});
        if (has_avx2()) {
            kernels.push_back({"avx2", spread_pairs_sse2, filter_row_avx2});
        }
    }
#endif
    return kernels;
}

const LanczosKernels& lanczos_kernels() {
    static const LanczosKernels fastest = supported_lanczos_kernels().back();
    return fastest;
}

} // namespace kestrix
