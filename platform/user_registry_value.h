#pragma once
// One value of the current user's registry (HKEY_CURRENT_USER), read into a
// caller's buffer. Win32: RegOpenKeyExW with KEY_READ, RegQueryValueExW,
// RegCloseKey. Host: there is no user registry, so every value is missing.
#include <cstdint>

#include "platform/registry.h"  // the value types
#include "platform/win32_errors.h"

namespace platform {

// Opens `subkey` under HKEY_CURRENT_USER for reading, queries `valueName` into
// `buffer`, whose size in bytes `byteCount` gives on entry and which receives the
// byte count returned, and closes the key whatever the query gave. Returns the
// Win32 error of the open or the query; `type` receives the value's type when
// the query succeeds. A value larger than the buffer gives kErrorMoreData.
[[nodiscard]] std::uint32_t ReadUserRegistryValue(const char16_t* subkey, const char16_t* valueName,
                                                  unsigned char* buffer, std::uint32_t& byteCount,
                                                  std::uint32_t& type);

}  // namespace platform
