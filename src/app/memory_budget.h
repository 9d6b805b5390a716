#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestrix {

// Memory the workers of a batch share, in bytes of decoded pictures. A worker takes its share
// before it decodes and gives it back after, so the pictures decoded at once never hold more than
// the whole together; a share larger than the whole waits until nobody holds any and then runs
// alone. Shares are handed out in the order they were asked for, so a large one is never passed
// over for ever by small ones.
class MemoryBudget final {
public:
    // A share taken; given back when it is destroyed.
    class Share final {
    public:
        Share(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        Share& operator=(Share&&) = delete;
        ~Share();

    private:
        friend class MemoryBudget;
        Share(MemoryBudget* budget, std::uint64_t bytes) : _budget(budget), _bytes(bytes) {}

        MemoryBudget* _budget;
        std::uint64_t _bytes;
    };

    explicit MemoryBudget(std::uint64_t total) : _total(total) {}

    // Waits until the bytes fit beside the shares held (or none is held) and every share asked
    // for earlier has been handed out, then takes them.
    Share take(std::uint64_t bytes);

    // The bytes held now.
    std::uint64_t held();

private:
    void _give_back(std::uint64_t bytes);

    const std::uint64_t _total;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::uint64_t _held = 0;
    std::uint64_t _next_ticket = 0;
    std::uint64_t _serving = 0;
};

} // namespace kestrix
