// The global operator new/delete of a test program, replaced: allocations of
// the OperatorNew kind fail on demand (failing_allocator.h), and the live ones
// are counted (a leak check that needs no sanitizer).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "tests/support/failing_allocator.h"

namespace failing_allocator {
namespace {
std::atomic<long> g_live{0};
thread_local int t_exempt = 0;

// Each block starts with a header that tells whether it counts as live, so a
// block from an exempt scope freed elsewhere does not change the count.
struct alignas(std::max_align_t) Header {
    bool counted;
};

void* Allocate(std::size_t size, bool nothrow) {
    const bool exempt = t_exempt > 0;
    if (!exempt && CountAllocation(Allocation::OperatorNew)) {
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
