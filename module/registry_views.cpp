#include "module/registry_views.h"

#include <objbase.h>

#include "platform/owned_handle.h"

namespace {

// Whether `server`, a registered server path, names the file of `self`, in its
// short or long form (the registry script writes the short one).
bool NamesModuleFile(const wchar_t* server, HMODULE self) {
    wchar_t longPath[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, longPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    if (lstrcmpiW(server, longPath) == 0) return true;
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameW(longPath, shortPath, MAX_PATH);
    return shortLength != 0 && shortLength < MAX_PATH && lstrcmpiW(server, shortPath) == 0;
}

}  // namespace

bool ClassServedInOtherRegistryView(REFCLSID clsid, RegistrationScope scope, HMODULE self) noexcept {
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    // The user's classes by their own path: with a view flag, a HKEY_CLASSES_ROOT
    // pointed at them (RegOverridePredefKey) is not always what is opened.
    const HKEY root = scope == RegistrationScope::User ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
    const wchar_t* const prefix = scope == RegistrationScope::User ? L"Software\\Classes\\CLSID\\" : L"CLSID\\";
    wchar_t name[17 + 6 + 39 + 15 + 1] = {};  // [Software\Classes\]CLSID\{...}\InprocServer32
    lstrcpyW(name, prefix);
    const int prefixLength = lstrlenW(name);
    if (StringFromGUID2(clsid, name + prefixLength, 39) != 39) return false;
    lstrcatW(name, L"\\InprocServer32");

    OwnedRegistryKey key;
    if (RegOpenKeyExW(root, name, 0, KEY_QUERY_VALUE | otherView, key.Put()) != ERROR_SUCCESS) return false;
    wchar_t server[MAX_PATH + 1] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(server) - sizeof(wchar_t);
    const LONG queried =
        RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(server), &bytes);
    if (queried == ERROR_MORE_DATA) return true;  // longer than any path of this module
    if (queried != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes <= sizeof(wchar_t)) {
        return false;
    }
    server[bytes / sizeof(wchar_t)] = L'\0';
    return !NamesModuleFile(server, self);
}
