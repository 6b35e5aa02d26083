#pragma once
// The one place GrowableArray takes, grows and moves its storage. It is a
// function of its own, out of line and with C linkage, so a test program can
// stand in for it at link time (GNU ld's --wrap) and make any growth fail.
#include <cstddef>

// realloc's contract: the block (null for none) resized to `bytes` (never 0),
// its contents kept; null when that fails, with the old block left untouched.
extern "C" void* ResizeGrowableStorage(void* block, std::size_t bytes) noexcept;
