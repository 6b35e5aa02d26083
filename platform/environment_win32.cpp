/*
 * Hands the expansion to ExpandEnvironmentStringsW and returns its count unchanged; the casts rely
 * on wchar_t being 16 bits wide on Windows.
 */
#include "platform/environment.h"

#include <windows.h>

namespace platform {

std::uint32_t ExpandEnvironmentVariables(const char16_t* source, char16_t* buffer, std::uint32_t bufferSize) {
    return ExpandEnvironmentStringsW(reinterpret_cast<const wchar_t*>(source),
                                     reinterpret_cast<wchar_t*>(buffer), bufferSize);
}

}  // namespace platform
