#include "module/type_library.h"

#include <oleauto.h>

#include <new>
#include <optional>
#include <vector>

#include "module/module_state.h"
#include "module/saved_registry_tree.h"
#include "platform/owned_handle.h"
#include "platform/type_library_platform.h"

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

// While it lives, the machine's keys of a type library and of its interfaces,
// in both registry views, are saved; when it goes they are put back as they
// were. For the user's registration, which must not change the machine's.
// When anything could not be saved, Result() says why and nothing is put
// back: the caller then leaves the platform's registration alone.
class MachineTypeLibraryKeysKept {
public:
    // May throw std::bad_alloc.
    explicit MachineTypeLibraryKeysKept(ITypeLib* typeLib) { result_ = KeepAll(typeLib); }
    ~MachineTypeLibraryKeysKept() {
        if (FAILED(result_)) return;
        for (const SavedRegistryTree& tree : saved_) tree.Restore();
    }
    MachineTypeLibraryKeysKept(const MachineTypeLibraryKeysKept&) = delete;
    MachineTypeLibraryKeysKept& operator=(const MachineTypeLibraryKeysKept&) = delete;

    // S_OK when every key was saved, else the failure that stopped the save.
    HRESULT Result() const { return result_; }

private:
    HRESULT KeepAll(ITypeLib* typeLib) {
        TLIBATTR* attributes = nullptr;
        HRESULT result = typeLib->GetLibAttr(&attributes);
        if (FAILED(result)) return result;
        if (attributes == nullptr) return E_UNEXPECTED;
        const GUID libid = attributes->guid;
        typeLib->ReleaseTLibAttr(attributes);
        result = Keep(L"Software\\Classes\\TypeLib\\", libid);
        if (FAILED(result)) return result;
        const UINT count = typeLib->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            TYPEKIND kind = TKIND_MAX;
            result = typeLib->GetTypeInfoType(i, &kind);
            if (FAILED(result)) return result;
            if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) continue;
            OwnedInterface<ITypeInfo> info;
            result = typeLib->GetTypeInfo(i, info.Put());
            if (FAILED(result)) return result;
            TYPEATTR* type = nullptr;
            result = info->GetTypeAttr(&type);
            if (FAILED(result)) return result;
            if (type == nullptr) return E_UNEXPECTED;
            const GUID iid = type->guid;
            info->ReleaseTypeAttr(type);
            result = Keep(L"Software\\Classes\\Interface\\", iid);
            if (FAILED(result)) return result;
        }
        return S_OK;
    }

    HRESULT Keep(const wchar_t* parent, REFGUID guid) {
        wchar_t path[40 + 39] = {};
        lstrcpyW(path, parent);
        if (StringFromGUID2(guid, path + lstrlenW(path), 39) != 39) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            saved_.emplace_back(HKEY_LOCAL_MACHINE, path, view);
            if (saved_.back().SaveError() != ERROR_SUCCESS) return HRESULT_FROM_WIN32(saved_.back().SaveError());
        }
        return S_OK;
    }

    std::vector<SavedRegistryTree> saved_;
    HRESULT result_ = E_UNEXPECTED;
};

// Deletes this build's file entry of the library,
// TypeLib\{LIBID}\<major>.<minor>\<lcid>\<platform>, and the <lcid> key once it is empty.
void DeleteTypeLibraryFileEntry(const TLIBATTR& attributes) {
    const wchar_t* platform = TypeLibraryPlatformName(attributes.syskind);
    wchar_t guid[39] = {};
    if (StringFromGUID2(attributes.guid, guid, 39) != 39) return;
    wchar_t version[8 + 39 + 12] = {};  // TypeLib\{...}\ffff.ffff
    wsprintfW(version, L"TypeLib\\%s\\%x.%x", guid, attributes.wMajorVerNum, attributes.wMinorVerNum);
    wchar_t locale[9] = {};
    wsprintfW(locale, L"%lx", attributes.lcid);
    OwnedRegistryKey versionKey;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, version, 0, KEY_ALL_ACCESS, versionKey.Put()) != ERROR_SUCCESS) return;
    OwnedRegistryKey localeKey;
    if (RegOpenKeyExW(versionKey.Get(), locale, 0, KEY_ALL_ACCESS, localeKey.Put()) != ERROR_SUCCESS) return;
    (void)RegDeleteTreeW(localeKey.Get(), platform);
    (void)RegDeleteKeyW(localeKey.Get(), platform);
    DWORD subkeys = 1;
    const LONG queried = RegQueryInfoKeyW(localeKey.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    localeKey.Reset();
    if (queried == ERROR_SUCCESS && subkeys == 0) (void)RegDeleteKeyW(versionKey.Get(), locale);
}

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

HRESULT RegisterModuleTypeLibrary(RegistrationScope scope) {
    OwnedBstr path;
    OwnedInterface<ITypeLib> typeLib;
    const HRESULT loaded = LoadModuleTypeLibrary(nullptr, path.Put(), typeLib.Put());
    if (FAILED(loaded)) return loaded;

    wchar_t helpDirectory[kPathRoom] = {};
    const size_t helpLength = HelpDirectoryLength(path.Get());
    if (helpLength < kPathRoom) lstrcpynW(helpDirectory, path.Get(), static_cast<int>(helpLength) + 1);
    if (scope == RegistrationScope::User) {
        const MachineTypeLibraryKeysKept machineKept(typeLib.Get());
        // What the platform would change in the machine's classes could not be put back.
        if (FAILED(machineKept.Result())) return machineKept.Result();
        OwnedLibrary automation(LoadLibraryW(L"oleaut32.dll"));
        auto forUser = AutomationRoutine<RegisterTypeLibRoutine>(automation.Get(), "RegisterTypeLibForUser");
        if (forUser != nullptr) return forUser(typeLib.Get(), path.Get(), helpDirectory);
        return RegisterTypeLib(typeLib.Get(), path.Get(), helpDirectory);
    }
    return RegisterTypeLib(typeLib.Get(), path.Get(), helpDirectory);
}

HRESULT UnregisterModuleTypeLibrary(RegistrationScope scope, SharedClassKeys shared) {
    OwnedBstr path;
    OwnedInterface<ITypeLib> typeLib;
    const HRESULT loaded = LoadModuleTypeLibrary(nullptr, path.Put(), typeLib.Put());
    if (FAILED(loaded)) return loaded;

    TLIBATTR* attributes = nullptr;
    if (FAILED(typeLib->GetLibAttr(&attributes)) || attributes == nullptr) return loaded;
    if (shared == SharedClassKeys::Keep) {
        DeleteTypeLibraryFileEntry(*attributes);
    } else {
        std::optional<MachineTypeLibraryKeysKept> machineKept;
        // When the machine's keys cannot be saved, the platform's removal, which
        // may reach them, is not asked: nothing goes that could not be put back.
        bool platformAsked = true;
        if (scope == RegistrationScope::User) {
            try {
                machineKept.emplace(typeLib.Get());
                platformAsked = SUCCEEDED(machineKept->Result());
            } catch (const std::bad_alloc&) {
                platformAsked = false;
            }
        }
        OwnedLibrary automation(LoadLibraryW(L"oleaut32.dll"));
        auto unregister = scope == RegistrationScope::User
                              ? AutomationRoutine<UnRegisterTypeLibRoutine>(automation.Get(), "UnRegisterTypeLibForUser")
                              : nullptr;
        if (unregister == nullptr) {
            unregister = AutomationRoutine<UnRegisterTypeLibRoutine>(automation.Get(), "UnRegisterTypeLib");
        }
        if (unregister != nullptr && platformAsked) {
            // Whatever it answers, the module's unregistration goes on.
            (void)unregister(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                             attributes->lcid, attributes->syskind);
        }
    }
    typeLib->ReleaseTLibAttr(attributes);
    return loaded;
}
