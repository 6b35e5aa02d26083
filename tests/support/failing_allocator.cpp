#include "tests/support/failing_allocator.h"

#include <atomic>
#include <cstddef>

#include "regex/growable_storage.h"

namespace failing_allocator {
namespace {
struct Countdown {
    std::atomic<long> left{0};  // > 0: allocations until the failing one
    std::atomic<bool> delivered{false};
};

Countdown g_countdowns[2];

Countdown& CountdownOf(Allocation kind) {
    return g_countdowns[kind == Allocation::OperatorNew ? 0 : 1];
}
}  // namespace

void FailAllocationNumber(Allocation kind, long k) {
    Countdown& countdown = CountdownOf(kind);
    countdown.delivered = false;
    countdown.left = k;
}

bool FailureDelivered(Allocation kind) { return CountdownOf(kind).delivered; }

bool CountAllocation(Allocation kind) {
    Countdown& countdown = CountdownOf(kind);
    long left = countdown.left.load();
    while (left > 0 && !countdown.left.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) return false;
    countdown.delivered = true;
    return true;
}

}  // namespace failing_allocator

// The test program's stand-in for the product's ResizeGrowableStorage: its
// references to it are bound here by the linker's --wrap, and __real_ names
// the product's own.
extern "C" void* __real_ResizeGrowableStorage(void* block, std::size_t bytes) noexcept;
extern "C" void* __wrap_ResizeGrowableStorage(void* block, std::size_t bytes) noexcept;

extern "C" void* __wrap_ResizeGrowableStorage(void* block, std::size_t bytes) noexcept {
    if (failing_allocator::CountAllocation(failing_allocator::Allocation::GrowableStorage)) return nullptr;
    return __real_ResizeGrowableStorage(block, bytes);
}
