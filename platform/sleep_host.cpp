/*
 * Waits through the standard thread library, with zero handled apart because a zero-length
 * sleep_for need not yield.
 */
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform {

void SystemSleep(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

}  // namespace platform
