#pragma once
// Expansion of %NAME% references in a text. Win32: ExpandEnvironmentStringsW.
// Host: the process environment, each byte of a value taken as one code unit.
#include <cstdint>

namespace platform {

// Expands `source` (zero-terminated) into `buffer` of `bufferSize` code units.
// Returns the code units the expansion needs, terminator included; the result is
// in `buffer` only when that is at most `bufferSize`. 0 when expansion fails.
// A name that is not defined stays as written, percent signs included.
[[nodiscard]] std::uint32_t ExpandEnvironmentVariables(const char16_t* source, char16_t* buffer,
                                                       std::uint32_t bufferSize);

}  // namespace platform
