/*
 * Hands out shares of a fixed byte total in ticket order under one mutex; a Share's destructor
 * returns its bytes and wakes the waiters.
 */
#include "memory_budget.h"

#include <algorithm>

namespace kestrix {

MemoryBudget::Share::Share(Share&& other) noexcept : _budget(other._budget), _bytes(other._bytes) {
    other._budget = nullptr;
}

MemoryBudget::Share::~Share() {
    if (_budget != nullptr) {
        _budget->_give_back(_bytes);
    }
}

MemoryBudget::Share MemoryBudget::take(std::uint64_t bytes) {
    std::unique_lock lock(_mutex);
    const std::uint64_t ticket = _next_ticket++;
    _changed.wait(lock, [&] {
        // With a total of 100 and an oversized 150 held, min makes the room left 0; 100 - 150
        // would wrap to a huge unsigned number.
        return ticket == _serving && (_held == 0 || bytes <= _total - std::min(_held, _total));
    });
    ++_serving;
    _held += bytes;
    // The next in line may fit beside this one.
    _changed.notify_all();
    return Share(this, bytes);
}

std::uint64_t MemoryBudget::held() {
    const std::lock_guard lock(_mutex);
    return _held;
}

void MemoryBudget::_give_back(std::uint64_t bytes) {
    {
        const std::lock_guard lock(_mutex);
        _held -= bytes;
    }
    _changed.notify_all();
}

} // namespace kestrix
