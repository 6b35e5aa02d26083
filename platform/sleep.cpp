/*
 * Reports each wait to an optional process-wide observer, then hands it to the platform's
 * SystemSleep.
 */
#include "platform/sleep.h"

#include <atomic>

namespace platform {

void SystemSleep(std::uint32_t milliseconds);  // sleep_win32.cpp / sleep_host.cpp

namespace {
std::atomic<SleepObserver> g_observer{nullptr};
}

SleepObserver SetSleepObserver(SleepObserver observer) { return g_observer.exchange(observer); }

void Sleep(std::uint32_t milliseconds) {
    // Loaded once, so the pointer tested is the pointer called.
    if (SleepObserver observer = g_observer.load()) observer(milliseconds);
    SystemSleep(milliseconds);
}

}  // namespace platform
