#include "regex/growable_storage.h"

#include <cstdlib>

// realloc moves the elements in use (it may grow in place, which keeps long
// programs from being copied at every step) and leaves the old block untouched
// when it fails.
extern "C" void* ResizeGrowableStorage(void* block, std::size_t bytes) noexcept {
    return std::realloc(block, bytes);
}
