#include "module/registry_views.h"

#include <objbase.h>

bool ClassServedInOtherRegistryView(REFCLSID clsid) noexcept {
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    wchar_t name[6 + 39 + 15 + 1] = L"CLSID\\";  // CLSID\{...}\InprocServer32
    if (StringFromGUID2(clsid, name + 6, 39) != 39) return false;
    lstrcatW(name, L"\\InprocServer32");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name, 0, KEY_QUERY_VALUE | otherView, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, bytes = 0;
    const LONG queried = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes);
    RegCloseKey(key);
    return queried == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && bytes > sizeof(wchar_t);
}
