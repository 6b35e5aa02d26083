#pragma once
// Giving up the processor. Win32: Sleep. Host: a yield for 0, else a timed sleep.
#include <cstdint>

namespace platform {

void Sleep(std::uint32_t milliseconds);

// Tests watch waits through an observer instead of timing them: it is called on
// the sleeping thread, just before each sleep. Null (the default) observes
// nothing. Returns the previous observer.
using SleepObserver = void (*)(std::uint32_t milliseconds);
SleepObserver SetSleepObserver(SleepObserver observer);

}  // namespace platform
