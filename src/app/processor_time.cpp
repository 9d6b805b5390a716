/*
 * Adds a time allowance to the processor time already used, capping the sum at the signed 64-bit
 * maximum.
 */
#include "worker_process.h"

#include <limits>

namespace kestrix {

std::uint64_t processor_time_limit(std::uint64_t used, int seconds,
                                   std::uint64_t ticks_per_second) {
    constexpr auto MOST = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t more = std::uint64_t(seconds) * ticks_per_second;
    // Testing used first keeps MOST - used from wrapping.
    return used >= MOST || more >= MOST - used ? MOST : used + more;
}

} // namespace kestrix
