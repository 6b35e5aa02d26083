#pragma once
// What a host may be answered when one of the module's system calls failed
// during its call: the fault sweep's rules, shared with the COM fuzzer's
// faulted steps. Calls not named here answer as they do without a failure.
#include <windows.h>

#include <cstring>

namespace faults {

// A class object or a button that could not be made: for want of memory only.
inline bool CreationMayFailWith(HRESULT answer) { return answer == E_OUTOFMEMORY; }

// Without memory for the text there is no box to show: the click says so.
inline bool ClickMayAnswer(HRESULT answer, const char* injected) {
    if (answer == S_OK) return true;
    const bool allocation =
        injected != nullptr && (std::strcmp(injected, "malloc") == 0 || std::strcmp(injected, "realloc") == 0);
    return allocation && answer == E_OUTOFMEMORY;
}

}  // namespace faults
