// The memory the workers of covers share: who waits, who runs beside whom, who runs alone.

#include "memory_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace {

using kestrix::MemoryBudget;
using namespace std::chrono_literals;

// A share taken on another thread, which the test gives back when it likes.
class Taker {
public:
    Taker(MemoryBudget& budget, std::uint64_t bytes)
        : _taken(std::async(std::launch::async, [this, &budget, bytes] {
              std::optional<MemoryBudget::Share> share(budget.take(bytes));
              _holding.set_value();
              _release.get_future().wait();
          })) {}

    ~Taker() {
        release();
        _taken.wait();
    }

    // True once the share is held; waits up to the time given.
    bool holds(std::chrono::milliseconds wait) {
        return _held.wait_for(wait) == std::future_status::ready;
    }

    void release() {
        if (!_released) {
            _released = true;
            _release.set_value();
        }
    }

private:
    std::promise<void> _holding;
    std::shared_future<void> _held = _holding.get_future().share();
    std::promise<void> _release;
    bool _released = false;
    std::future<void> _taken;
};

// Long enough for any machine to hand out a share that is free; a share that must wait is only
// checked not to be held, which a slow machine cannot make fail.
constexpr auto HANDED_OUT = 30s;
constexpr auto STILL_WAITING = 100ms;

TEST(MemoryBudget, SharesThatFitRunTogetherAndALargerOneWaitsForRoom) {
    MemoryBudget budget(1000);
    Taker first(budget, 600);
    ASSERT_TRUE(first.holds(HANDED_OUT));
    Taker beside(budget, 400);
    ASSERT_TRUE(beside.holds(HANDED_OUT));
    EXPECT_EQ(budget.held(), 1000U);

    Taker waiting(budget, 500);
    EXPECT_FALSE(waiting.holds(STILL_WAITING));
    beside.release();
    EXPECT_FALSE(waiting.holds(STILL_WAITING)); // 600 + 500 is still too much
    first.release();
    ASSERT_TRUE(waiting.holds(HANDED_OUT));
    EXPECT_EQ(budget.held(), 500U);
}

TEST(MemoryBudget, AShareLargerThanTheWholeRunsAloneAndInItsTurn) {
    MemoryBudget budget(1000);
    Taker small(budget, 100);
    ASSERT_TRUE(small.holds(HANDED_OUT));
    Taker huge(budget, 5000);
    EXPECT_FALSE(huge.holds(STILL_WAITING));
    // Asked for after the huge one: it would fit, but waits its turn.
    Taker later(budget, 100);
    EXPECT_FALSE(later.holds(STILL_WAITING));

    small.release();
    ASSERT_TRUE(huge.holds(HANDED_OUT));
    EXPECT_EQ(budget.held(), 5000U);
    EXPECT_FALSE(later.holds(STILL_WAITING));
    huge.release();
    ASSERT_TRUE(later.holds(HANDED_OUT));
    EXPECT_EQ(budget.held(), 100U);
}

TEST(MemoryBudget, AShareIsGivenBackWhenItEnds) {
    MemoryBudget budget(1000);
    {
        const MemoryBudget::Share whole = budget.take(1000);
        EXPECT_EQ(budget.held(), 1000U);
        const MemoryBudget::Share nothing = budget.take(0);
        EXPECT_EQ(budget.held(), 1000U);
    }
    EXPECT_EQ(budget.held(), 0U);
}

} // namespace
