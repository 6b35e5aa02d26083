/*
 * Builds one path in a stack buffer and edits it in place for both load attempts: the module's
 * file name plus suffix, then the same text with its extension replaced. The outputs stay null
 * until the library and a copy of its path both exist. The directory helper only measures a path.
 */
#include "module/type_library.h"

#include <oleauto.h>

#include "module/module_state.h"
#include "platform/owned_handle.h"

namespace {

constexpr DWORD kPathRoom = kTypeLibraryPathRoom;

}  // namespace

void ReplaceWithTypeLibraryExtension(wchar_t* path) noexcept {
    wchar_t* lastDot = nullptr;
    wchar_t* p = path;
    while (*p != L'\0') {
        if (*p == L'.') lastDot = p;
        p = CharNextW(p);
    }
    // Dots in directory names count: "C:\a.b\mod" becomes "C:\a.tlb".
    lstrcpyW(lastDot != nullptr ? lastDot : p, L".tlb");
}

size_t HelpDirectoryLength(const wchar_t* path) noexcept {
    const wchar_t* afterSeparator = path;
    for (const wchar_t* p = path; *p != L'\0'; p = CharNextW(p)) {
        if (*p == L'\\' || *p == L'/' || *p == L':') afterSeparator = p + 1;
    }
    // "C:\dir\mod.dll" gives 7, the separator included.
    return static_cast<size_t>(afterSeparator - path);
}

HRESULT LoadModuleTypeLibrary(const wchar_t* suffix, BSTR* path, ITypeLib** typeLib) {
    if (path != nullptr) *path = nullptr;
    if (typeLib != nullptr) *typeLib = nullptr;
    if (path == nullptr || typeLib == nullptr) return E_POINTER;

    wchar_t modulePath[kPathRoom] = {};
    const DWORD length = GetModuleFileNameW(g_module.instance, modulePath, MAX_PATH);
    // A truncated name need not be terminated on every system.
    modulePath[length < MAX_PATH ? length : MAX_PATH] = L'\0';
    // Name and suffix may total 265 units at most: ".tlb" and the terminator then fill all 270.
    if (suffix != nullptr) {
        // The suffix and, should the fallback append it, ".tlb" must both fit.
        if (lstrlenW(modulePath) + lstrlenW(suffix) + 4 >= static_cast<int>(kPathRoom)) return E_INVALIDARG;
        lstrcatW(modulePath, suffix);
    }

    ITypeLib* loaded = nullptr;
    HRESULT result = LoadTypeLib(modulePath, &loaded);
    if (FAILED(result)) {
        ReplaceWithTypeLibraryExtension(modulePath);
        result = LoadTypeLib(modulePath, &loaded);
        if (FAILED(result)) return result;
    }
    // Copied only now, since the fallback may have rewritten the buffer.
    BSTR loadedPath = SysAllocString(modulePath);
    if (loadedPath == nullptr) {
        loaded->Release();
        return E_OUTOFMEMORY;
    }
    *path = loadedPath;
    *typeLib = loaded;
    return result;
}
