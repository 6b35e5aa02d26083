#pragma once
// The registry as the registrar sees it: the few operations its walker relies
// on, each answering a Win32 error code (0 is success). Keys are named relative
// to an open key or a predefined root key. Two implementations: the system's
// (Windows build only, a thin wrapper over the Reg* API) and an in-memory one
// (registry_memory.h) for tests and the pelmo tool.
#include <cstdint>
#include <vector>

#include "platform/win32_errors.h"

namespace platform {

// A key handle as the platform gives it out. The predefined roots have the
// platform's fixed values.
using RegistryKey = std::uintptr_t;

constexpr RegistryKey kNoKey = 0;
constexpr RegistryKey kClassesRoot = 0x80000000u;      // HKEY_CLASSES_ROOT
constexpr RegistryKey kCurrentUser = 0x80000001u;      // HKEY_CURRENT_USER
constexpr RegistryKey kLocalMachine = 0x80000002u;     // HKEY_LOCAL_MACHINE
constexpr RegistryKey kUsers = 0x80000003u;            // HKEY_USERS
constexpr RegistryKey kPerformanceData = 0x80000004u;  // HKEY_PERFORMANCE_DATA
constexpr RegistryKey kCurrentConfig = 0x80000005u;    // HKEY_CURRENT_CONFIG
constexpr RegistryKey kDynData = 0x80000006u;          // HKEY_DYN_DATA

// Access rights.
constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kKeyNotify = 0x0010;
constexpr std::uint32_t kKeyCreateLink = 0x0020;
constexpr std::uint32_t kKeyDelete = 0x00010000;   // DELETE
constexpr std::uint32_t kKeyRead = 0x00020019;     // KEY_READ
constexpr std::uint32_t kKeyWrite = 0x00020006;    // KEY_WRITE
constexpr std::uint32_t kKeyAllAccess = 0x000F003F;  // KEY_ALL_ACCESS
// The registry view an open asks for ("Accessing an Alternate Registry View").
constexpr std::uint32_t kKeyWow64_64 = 0x0100;  // KEY_WOW64_64KEY
constexpr std::uint32_t kKeyWow64_32 = 0x0200;  // KEY_WOW64_32KEY

// Value types.
constexpr std::uint32_t kRegNone = 0;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

class Registry {
public:
    virtual ~Registry() = default;

    // RegOpenKeyExW (parent, name, 0, access). `out` is set only on success.
    [[nodiscard]] virtual std::uint32_t OpenKey(RegistryKey parent, const char16_t* name,
                                                std::uint32_t access, RegistryKey& out) = 0;
    // RegCreateKeyExW (parent, name, 0, no class, non-volatile, access, default
    // security): opens the key, creating it when it is missing.
    [[nodiscard]] virtual std::uint32_t CreateKey(RegistryKey parent, const char16_t* name,
                                                  std::uint32_t access, RegistryKey& out) = 0;
    // RegSetValueExW; a null or empty name is the default value.
    [[nodiscard]] virtual std::uint32_t SetValue(RegistryKey key, const char16_t* name,
                                                 std::uint32_t type, const void* data,
                                                 std::uint32_t size) = 0;
    // RegDeleteValueW; a null or empty name is the default value.
    [[nodiscard]] virtual std::uint32_t DeleteValue(RegistryKey key, const char16_t* name) = 0;
    // RegDeleteKeyW: fails while the key has subkeys.
    [[nodiscard]] virtual std::uint32_t DeleteKey(RegistryKey parent, const char16_t* name) = 0;
    // RegEnumKeyExW: the name of subkey `index` into `name`, which has room for
    // `capacity` units including the terminator.
    [[nodiscard]] virtual std::uint32_t EnumKey(RegistryKey key, std::uint32_t index,
                                                char16_t* name, std::uint32_t capacity) = 0;
    // RegQueryInfoKeyW: the number of subkeys.
    [[nodiscard]] virtual std::uint32_t QuerySubkeyCount(RegistryKey key,
                                                         std::uint32_t& count) = 0;
    // RegCloseKey.
    [[nodiscard]] virtual std::uint32_t CloseKey(RegistryKey key) = 0;

    // What the module's registration reads besides (the walker needs none of
    // it): a registry that cannot answer gives ERROR_CALL_NOT_IMPLEMENTED.
    // RegQueryValueExW: the type and bytes of a value (null or empty name: the default).
    [[nodiscard]] virtual std::uint32_t QueryValue(RegistryKey key, const char16_t* name, std::uint32_t& type,
                                                   std::vector<unsigned char>& data) {
        (void)key, (void)name, (void)type, (void)data;
        return kErrorCallNotImplemented;
    }
    // RegEnumValueW: value `index`'s name into `name`, which has room for
    // `capacity` units including the terminator (ERROR_MORE_DATA when it does
    // not fit), its type and bytes.
    [[nodiscard]] virtual std::uint32_t EnumValue(RegistryKey key, std::uint32_t index, char16_t* name,
                                                  std::uint32_t capacity, std::uint32_t& type,
                                                  std::vector<unsigned char>& data) {
        (void)key, (void)index, (void)name, (void)capacity, (void)type, (void)data;
        return kErrorCallNotImplemented;
    }
    // RegQueryInfoKeyW: the number of values.
    [[nodiscard]] virtual std::uint32_t QueryValueCount(RegistryKey key, std::uint32_t& count) {
        (void)key, (void)count;
        return kErrorCallNotImplemented;
    }
    // RegOverridePredefKey (HKEY_CLASSES_ROOT, key): the classes root names
    // `key` for this process; kNoKey restores it.
    [[nodiscard]] virtual std::uint32_t OverrideClassesRoot(RegistryKey key) {
        (void)key;
        return kErrorCallNotImplemented;
    }
};

// The system registry. Windows build only.
Registry& SystemRegistry();

}  // namespace platform
