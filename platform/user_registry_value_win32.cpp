/*
 * Opens, queries and closes within one call, with OwnedRegistryKey holding the key in between.
 */
#include "platform/user_registry_value.h"

#include <windows.h>

#include "platform/owned_handle.h"

namespace platform {

std::uint32_t ReadUserRegistryValue(const char16_t* subkey, const char16_t* valueName, unsigned char* buffer,
                                    std::uint32_t& byteCount, std::uint32_t& type) {
    OwnedRegistryKey key;
    const LONG opened =
        RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(subkey), 0, KEY_READ, key.Put());
    if (opened != ERROR_SUCCESS) {
        byteCount = 0;
        return static_cast<std::uint32_t>(opened);
    }
    DWORD valueType = 0;
    DWORD size = byteCount;
    const LONG queried = RegQueryValueExW(key.Get(), reinterpret_cast<const wchar_t*>(valueName), nullptr,
                                          &valueType, buffer, &size);
    key.Reset();
    // Copied back even when the query fails: on ERROR_MORE_DATA it holds the size the value needs,
    // so a caller can retry with a larger buffer.
    byteCount = size;
    type = valueType;
    return static_cast<std::uint32_t>(queried);
}

}  // namespace platform
