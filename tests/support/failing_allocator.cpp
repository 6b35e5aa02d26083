#include "tests/support/failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace failing_allocator {
namespace {
std::atomic<long> g_countdown{0};  // > 0: allocations until the failing one
std::atomic<bool> g_delivered{false};
std::atomic<long> g_live{0};
thread_local int t_exempt = 0;

// Each block starts with a header that tells whether it counts as live, so a
// block from an exempt scope freed elsewhere does not change the count.
struct alignas(std::max_align_t) Header {
    bool counted;
};

void* Allocate(std::size_t size, bool nothrow) {
    const bool exempt = t_exempt > 0;
    long left = exempt ? 0 : g_countdown.load();
    while (left > 0 && !g_countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        g_delivered = true;
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    void* p = size > SIZE_MAX - sizeof(Header) ? nullptr : std::malloc(sizeof(Header) + size);
    if (p == nullptr) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    static_cast<Header*>(p)->counted = !exempt;
    if (!exempt) ++g_live;
    return static_cast<Header*>(p) + 1;
}

void Free(void* p) {
    if (p == nullptr) return;
    Header* header = static_cast<Header*>(p) - 1;
    if (header->counted) --g_live;
    std::free(header);
}
}  // namespace

void FailAllocationNumber(long k) {
    g_delivered = false;
    g_countdown = k;
}

bool FailureDelivered() { return g_delivered; }

long LiveAllocations() { return g_live; }

Exempt::Exempt() { ++t_exempt; }
Exempt::~Exempt() { --t_exempt; }

}  // namespace failing_allocator

void* operator new(std::size_t size) { return failing_allocator::Allocate(size, false); }
void* operator new[](std::size_t size) { return failing_allocator::Allocate(size, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return failing_allocator::Allocate(size, true);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return failing_allocator::Allocate(size, true);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p) noexcept { failing_allocator::Free(p); }
void operator delete(void* p, std::size_t) noexcept { failing_allocator::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { failing_allocator::Free(p); }
