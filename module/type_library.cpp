#include "module/type_library.h"

#include <oleauto.h>

#include "module/module_state.h"
#include "platform/owned_handle.h"

namespace {

using UnRegisterTypeLibRoutine = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
using RegisterTypeLibRoutine = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);

template <class Routine>
Routine AutomationRoutine(HMODULE automation, const char* name) {
    return automation != nullptr
               ? reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(automation, name)))
               : nullptr;
}

// Room for a full module path plus a suffix or the ".tlb" extension.
constexpr DWORD kPathRoom = MAX_PATH + 10;

}  // namespace

void ReplaceWithTypeLibraryExtension(wchar_t* path) noexcept {
    wchar_t* lastDot = nullptr;
    wchar_t* p = path;
    while (*p != L'\0') {
        if (*p == L'.') lastDot = p;
        p = CharNextW(p);
    }
    lstrcpyW(lastDot != nullptr ? lastDot : p, L".tlb");
}

size_t HelpDirectoryLength(const wchar_t* path) noexcept {
    const wchar_t* afterSeparator = path;
    for (const wchar_t* p = path; *p != L'\0'; p = CharNextW(p)) {
        if (*p == L'\\' || *p == L'/' || *p == L':') afterSeparator = p + 1;
    }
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
    BSTR loadedPath = SysAllocString(modulePath);
    if (loadedPath == nullptr) {
        loaded->Release();
        return E_OUTOFMEMORY;
    }
    *path = loadedPath;
    *typeLib = loaded;
    return result;
}

HRESULT RegisterModuleTypeLibrary(bool perUser) {
    OwnedBstr path;
    OwnedInterface<ITypeLib> typeLib;
    const HRESULT loaded = LoadModuleTypeLibrary(nullptr, path.Put(), typeLib.Put());
    if (FAILED(loaded)) return loaded;

    wchar_t helpDirectory[kPathRoom] = {};
    const size_t helpLength = HelpDirectoryLength(path.Get());
    if (helpLength < kPathRoom) lstrcpynW(helpDirectory, path.Get(), static_cast<int>(helpLength) + 1);
    if (perUser) {
        OwnedLibrary automation(LoadLibraryW(L"oleaut32.dll"));
        auto forUser = AutomationRoutine<RegisterTypeLibRoutine>(automation.Get(), "RegisterTypeLibForUser");
        if (forUser != nullptr) return forUser(typeLib.Get(), path.Get(), helpDirectory);
    }
    return RegisterTypeLib(typeLib.Get(), path.Get(), helpDirectory);
}

HRESULT UnregisterModuleTypeLibrary(bool perUser) {
    OwnedBstr path;
    OwnedInterface<ITypeLib> typeLib;
    const HRESULT loaded = LoadModuleTypeLibrary(nullptr, path.Put(), typeLib.Put());
    if (FAILED(loaded)) return loaded;

    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(typeLib.Get()->GetLibAttr(&attributes)) && attributes != nullptr) {
        OwnedLibrary automation(LoadLibraryW(L"oleaut32.dll"));
        auto unregister =
            perUser ? AutomationRoutine<UnRegisterTypeLibRoutine>(automation.Get(), "UnRegisterTypeLibForUser")
                    : nullptr;
        if (unregister == nullptr) {
            unregister = AutomationRoutine<UnRegisterTypeLibRoutine>(automation.Get(), "UnRegisterTypeLib");
        }
        if (unregister != nullptr) {
            // Whatever it answers, the module's unregistration goes on.
            (void)unregister(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                             attributes->lcid, attributes->syskind);
        }
        typeLib.Get()->ReleaseTLibAttr(attributes);
    }
    return loaded;
}
