/*
 * Hands the wait to the Win32 Sleep, qualified because namespace platform has its own.
 */
#include <windows.h>

#include <cstdint>

namespace platform {

void SystemSleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
