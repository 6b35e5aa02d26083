// The system registry: a thin wrapper that hands every call to the Reg* API
// unchanged and answers its error code.
#include "platform/registry.h"

#include <windows.h>

namespace platform {
namespace {

// RegistryKey carries the handle's bits unchanged, so predefined roots and opened keys convert
// alike.
HKEY ToHkey(RegistryKey key) { return reinterpret_cast<HKEY>(key); }
// Windows wide characters are 16 bits, so the text is reinterpreted in place, not copied; null
// stays null.
const wchar_t* ToWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Keeps no state of its own, so one instance can serve all callers. Handles, counts and value
// types are handed out only on success; on failure those out parameters keep what the caller put
// there.
class Win32Registry final : public Registry {
public:
    // The caller owns the opened handle and must give it to CloseKey. View flags travel inside
    // `access`.
    std::uint32_t OpenKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                          RegistryKey& out) override {
        HKEY opened = nullptr;
        LONG error = RegOpenKeyExW(ToHkey(parent), ToWide(name), 0, access, &opened);
        if (error == ERROR_SUCCESS) out = reinterpret_cast<RegistryKey>(opened);
        return static_cast<std::uint32_t>(error);
    }
    std::uint32_t CreateKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                            RegistryKey& out) override {
        HKEY created = nullptr;
        // Opens the key if it already exists and creates missing levels of the path otherwise.
        // Which of the two happened is not reported, as the disposition argument is null.
        LONG error = RegCreateKeyExW(ToHkey(parent), ToWide(name), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, access, nullptr, &created, nullptr);
        if (error == ERROR_SUCCESS) out = reinterpret_cast<RegistryKey>(created);
        return static_cast<std::uint32_t>(error);
    }
    // `size` is in bytes and, for text types, must include the terminating zero.
    std::uint32_t SetValue(RegistryKey key, const char16_t* name, std::uint32_t type,
                           const void* data, std::uint32_t size) override {
        return static_cast<std::uint32_t>(RegSetValueExW(
            ToHkey(key), ToWide(name), 0, type, static_cast<const BYTE*>(data), size));
    }
    std::uint32_t DeleteValue(RegistryKey key, const char16_t* name) override {
        return static_cast<std::uint32_t>(RegDeleteValueW(ToHkey(key), ToWide(name)));
    }
    // RegDeleteKeyW refuses a key that still has subkeys, so a tree must be emptied from the
    // bottom up.
    std::uint32_t DeleteKey(RegistryKey parent, const char16_t* name) override {
        return static_cast<std::uint32_t>(RegDeleteKeyW(ToHkey(parent), ToWide(name)));
    }
    std::uint32_t EnumKey(RegistryKey key, std::uint32_t index, char16_t* name,
                          std::uint32_t capacity) override {
        // The capacity is in characters and includes room for the terminator. The length written
        // back is dropped, since the name comes back zero-terminated; the end of the list shows as
        // ERROR_NO_MORE_ITEMS.
        DWORD length = capacity;
        return static_cast<std::uint32_t>(RegEnumKeyExW(ToHkey(key), index,
                                                        reinterpret_cast<wchar_t*>(name), &length,
                                                        nullptr, nullptr, nullptr, nullptr));
    }
    std::uint32_t QuerySubkeyCount(RegistryKey key, std::uint32_t& count) override {
        DWORD subkeys = 0;
        LONG error = RegQueryInfoKeyW(ToHkey(key), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_SUCCESS) count = subkeys;
        return static_cast<std::uint32_t>(error);
    }
    std::uint32_t CloseKey(RegistryKey key) override {
        return static_cast<std::uint32_t>(RegCloseKey(ToHkey(key)));
    }
    std::uint32_t QueryValue(RegistryKey key, const char16_t* name, std::uint32_t& type,
                             std::vector<unsigned char>& data) override {
        DWORD kind = 0, size = 0;
        // The first call has no buffer and only asks for the size; the second fetches the bytes.
        LONG error = RegQueryValueExW(ToHkey(key), ToWide(name), nullptr, &kind, nullptr, &size);
        if (error != ERROR_SUCCESS) return static_cast<std::uint32_t>(error);
        data.resize(size);
        // If the value grew between the calls, this one fails with ERROR_MORE_DATA, which is
        // returned without a retry. `data` has been resized by then, so its content means
        // something only on success.
        error = RegQueryValueExW(ToHkey(key), ToWide(name), nullptr, &kind, data.empty() ? nullptr : data.data(), &size);
        if (error == ERROR_SUCCESS) {
            // The value may also have shrunk, so the buffer is cut to the size actually read.
            data.resize(size);
            type = kind;
        }
        return static_cast<std::uint32_t>(error);
    }
    std::uint32_t EnumValue(RegistryKey key, std::uint32_t index, char16_t* name, std::uint32_t capacity,
                            std::uint32_t& type, std::vector<unsigned char>& data) override {
        // Asks for the key's longest value data first, so that one buffer fits whichever value
        // `index` picks.
        DWORD longestData = 0;
        LONG error = RegQueryInfoKeyW(ToHkey(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &longestData, nullptr, nullptr);
        if (error != ERROR_SUCCESS) return static_cast<std::uint32_t>(error);
        data.resize(longestData);
        // Both lengths go in as capacities and come back as actual sizes: the name's in
        // characters, the data's in bytes.
        DWORD nameLength = capacity, size = longestData, kind = 0;
        error = RegEnumValueW(ToHkey(key), index, reinterpret_cast<wchar_t*>(name), &nameLength, nullptr, &kind,
                              data.empty() ? nullptr : data.data(), &size);
        if (error == ERROR_SUCCESS) {
            data.resize(size);
            type = kind;
        }
        return static_cast<std::uint32_t>(error);
    }
    std::uint32_t QueryValueCount(RegistryKey key, std::uint32_t& count) override {
        DWORD values = 0;
        LONG error = RegQueryInfoKeyW(ToHkey(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                      nullptr, nullptr, nullptr, nullptr);
        if (error == ERROR_SUCCESS) count = values;
        return static_cast<std::uint32_t>(error);
    }
    // Redirects HKEY_CLASSES_ROOT for the whole process, not just for this object. A null key
    // restores the normal mapping.
    std::uint32_t OverrideClassesRoot(RegistryKey key) override {
        return static_cast<std::uint32_t>(RegOverridePredefKey(HKEY_CLASSES_ROOT, ToHkey(key)));
    }
};

}  // namespace

Registry& SystemRegistry() {
    // Built on first use and shared from then on; C++ makes this initialization thread-safe.
    static Win32Registry registry;
    return registry;
}

}  // namespace platform
