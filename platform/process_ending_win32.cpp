/*
 * Asks ntdll through a pointer looked up on each call; a missing module or export counts as not
 * ending.
 */
#include "platform/process_ending.h"

#include <windows.h>

namespace platform {

bool ProcessIsEnding() noexcept {
    using ShutdownInProgress = BOOLEAN(WINAPI*)();
    // This takes no reference, so there is nothing to free.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return false;
    const auto query = reinterpret_cast<ShutdownInProgress>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
    return query != nullptr && query() != 0;
}

}  // namespace platform
