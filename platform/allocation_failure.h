#pragma once
// The error policy, per layer:
// - the engines (platform, regex, localization, registrar) answer the result
//   their interface names; the only exception their code can meet is an
//   allocation failure, which each engine turns into its own failure value
//   here, once, where its work begins;
// - every export and COM method (module, button) ends in the catch-all boundary
//   of com_boundary.h;
// - a function that cannot throw at all says so with noexcept.
#include <new>

namespace platform {

// `work()`'s result, or `failure` when an allocation inside it fails.
template <class Result, class Work>
Result OnAllocationFailure(Result failure, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failure;
    }
}

}  // namespace platform
