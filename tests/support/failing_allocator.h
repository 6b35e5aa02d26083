#pragma once
// Allocation failure on demand, for two kinds of allocation, each with its own
// countdown: a test makes the k-th allocation of a kind from now on fail.
//   - OperatorNew: the global operator new/delete, replaced by
//     failing_operator_new.cpp (it throws std::bad_alloc, or answers null for
//     the nothrow forms); that part also counts the live allocations.
//   - GrowableStorage: every growth of a GrowableArray (ResizeGrowableStorage,
//     which answers null), taken over at link time: a program that links
//     pelmo_failing_allocator links with --wrap for it.
// The countdowns are independent: an operator new failure and a storage
// failure can be armed at once, and neither kind counts the other's calls.
#include <climits>

namespace failing_allocator {

enum class Allocation {
    OperatorNew,
    GrowableStorage,
};

// Allocation number k (1-based, counted from this call) of `kind` fails;
// 0 turns that kind's failure off.
void FailAllocationNumber(Allocation kind, long k);

// True when the failure armed for `kind` has been delivered since the last
// FailAllocationNumber for that kind.
bool FailureDelivered(Allocation kind);

// For the stand-ins of the allocators: counts one allocation of `kind` and
// tells whether it is the one to fail (marking the failure delivered).
bool CountAllocation(Allocation kind);

// Arms FailAllocationNumber(kind, k) for as long as it lives.
class FailingAllocation {
public:
    FailingAllocation(Allocation kind, long k) : kind_(kind) { FailAllocationNumber(kind_, k); }
    ~FailingAllocation() { FailAllocationNumber(kind_, 0); }
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    bool Delivered() const { return FailureDelivered(kind_); }

private:
    Allocation kind_;
};

// Runs `operation` with the k-th allocation of `kind` failing, for k = 1, 2, ...
// until a run completes without the failure being delivered. `check(k, failed)`
// is called after each run with that failure off (failed tells whether the run
// was hit). Returns the number of such allocations the successful run made (its
// k - 1), or -1 when the first `limit` runs were all hit. Sweeps nest: an
// operation may itself sweep the other kind, which covers every pair of the two.
template <typename Operation, typename Check>
long Sweep(Allocation kind, Operation operation, Check check, long limit = LONG_MAX) {
    for (long k = 1; k <= limit; ++k) {
        bool failed;
        {
            FailingAllocation failing(kind, k);
            operation();
            failed = failing.Delivered();
        }
        check(k, failed);
        if (!failed) return k - 1;
    }
    return -1;
}

// The parts below come with failing_operator_new.cpp.

// Allocations made through operator new that have not been freed yet.
long LiveAllocations();

// While one lives on a thread, that thread's operator new allocations neither
// count towards the armed failure, nor receive it, nor count as live: for test
// doubles that stand for a system service with its own heap (the registry),
// which never throws at its caller.
class Exempt {
public:
    Exempt();
    ~Exempt();
    Exempt(const Exempt&) = delete;
    Exempt& operator=(const Exempt&) = delete;
};

}  // namespace failing_allocator
