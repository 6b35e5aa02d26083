#pragma once
// Test allocator for the host build: replaces the global operator new/delete so a
// test can make the k-th allocation from now on fail with std::bad_alloc, and can
// see how many allocations are live (a leak check that needs no sanitizer).
#include <cstddef>

namespace failing_allocator {

// Allocation number k (1-based, counted from this call) throws; 0 turns failure off.
void FailAllocationNumber(long k);

// True when the armed failure has been delivered since the last FailAllocationNumber.
bool FailureDelivered();

// Allocations made through operator new that have not been freed yet.
long LiveAllocations();

// While one lives on a thread, that thread's allocations neither count towards
// the armed failure, nor receive it, nor count as live: for test doubles that stand for a system
// service with its own heap (the registry), which never throws at its caller.
class Exempt {
public:
    Exempt();
    ~Exempt();
    Exempt(const Exempt&) = delete;
    Exempt& operator=(const Exempt&) = delete;
};

// Runs `operation` with the k-th allocation failing, for k = 1, 2, ... until a run
// completes without the failure being delivered. `check(k, failed)` is called
// after each run with failure off (failed tells whether the run was hit); the
// live-allocation count is compared with the count before the run by the caller's
// check through LiveAllocations(). Returns the number of allocations the
// successful run made (its k - 1).
template <typename Operation, typename Check>
long Sweep(Operation operation, Check check) {
    for (long k = 1;; ++k) {
        FailAllocationNumber(k);
        operation();
        const bool failed = FailureDelivered();
        FailAllocationNumber(0);
        check(k, failed);
        if (!failed) return k - 1;
    }
}

}  // namespace failing_allocator
