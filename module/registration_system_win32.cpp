#include "module/registration_system_win32.h"

#include <objbase.h>
#include <oleauto.h>

#include "module/module_registration.h"
#include "module/module_state.h"
#include "module/type_library.h"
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

bool GuidText(REFGUID guid, char16_t* text) {
    return StringFromGUID2(guid, reinterpret_cast<wchar_t*>(text), kGuidTextUnits) == kGuidTextUnits;
}

// The registration's system: the platform's registry, the class table's
// scripts, this module's file and the automation library's functions.
class Win32RegistrationSystem {
public:
    platform::Registry& Registry() { return platform::SystemRegistry(); }

    std::size_t ClassCount() {
        std::size_t count = 0;
        while (g_module.classTable[count].clsid != nullptr) ++count;
        return count;
    }
    bool ClassId(std::size_t index, char16_t* text) { return GuidText(*g_module.classTable[index].clsid, text); }
    HResult RegisterClass(std::size_t index, ScriptMode mode, SharedClassKeys shared) {
        const ObjectMapEntry& row = g_module.classTable[index];
        return row.registerClass != nullptr ? row.registerClass(mode, shared) : S_OK;
    }

    // The short or the long form (the registry script writes the short one).
    bool NamesModuleFile(const char16_t* server) {
        const wchar_t* named = reinterpret_cast<const wchar_t*>(server);
        wchar_t longPath[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(g_module.instance, longPath, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return false;
        if (lstrcmpiW(named, longPath) == 0) return true;
        wchar_t shortPath[MAX_PATH] = {};
        const DWORD shortLength = GetShortPathNameW(longPath, shortPath, MAX_PATH);
        return shortLength != 0 && shortLength < MAX_PATH && lstrcmpiW(named, shortPath) == 0;
    }

    std::uint32_t OtherRegistryView() {
#ifdef _WIN64
        return KEY_WOW64_32KEY;
#else
        BOOL wow64 = FALSE;
        return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
#endif
    }

    HResult LoadTypeLibrary() {
        if (!loadTried_) {
            loadTried_ = true;
            loaded_ = LoadModuleTypeLibrary(nullptr, path_.Put(), typeLib_.Put());
        }
        return loaded_;
    }

    HResult TypeLibraryNames(TypeLibraryName& name) {
        if (FAILED(LoadTypeLibrary())) return loaded_;
        TLIBATTR* attributes = nullptr;
        const HRESULT result = typeLib_->GetLibAttr(&attributes);
        if (FAILED(result)) return result;
        if (attributes == nullptr) return E_UNEXPECTED;
        const bool named = GuidText(attributes->guid, name.libid);
        wsprintfW(reinterpret_cast<wchar_t*>(name.version), L"%x.%x", attributes->wMajorVerNum,
                  attributes->wMinorVerNum);
        wsprintfW(reinterpret_cast<wchar_t*>(name.locale), L"%lx", attributes->lcid);
        name.platform = reinterpret_cast<const char16_t*>(TypeLibraryPlatformName(attributes->syskind));
        typeLib_->ReleaseTLibAttr(attributes);
        return named ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }

    HResult TypeLibraryTypeCount(std::size_t& count) {
        if (FAILED(LoadTypeLibrary())) return loaded_;
        count = typeLib_->GetTypeInfoCount();
        return S_OK;
    }

    HResult TypeLibraryInterface(std::size_t index, char16_t* iid) {
        if (FAILED(LoadTypeLibrary())) return loaded_;
        const UINT type = static_cast<UINT>(index);
        TYPEKIND kind = TKIND_MAX;
        HRESULT result = typeLib_->GetTypeInfoType(type, &kind);
        if (FAILED(result)) return result;
        if (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH) return S_FALSE;
        OwnedInterface<ITypeInfo> info;
        result = typeLib_->GetTypeInfo(type, info.Put());
        if (FAILED(result)) return result;
        TYPEATTR* attributes = nullptr;
        result = info->GetTypeAttr(&attributes);
        if (FAILED(result)) return result;
        if (attributes == nullptr) return E_UNEXPECTED;
        const bool named = GuidText(attributes->guid, iid);
        info->ReleaseTypeAttr(attributes);
        return named ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }

    // Under the path it loaded from, with the directory part of that path
    // (separator included) as the help directory.
    HResult RegisterTypeLibrary(RegistrationScope scope) {
        if (FAILED(LoadTypeLibrary())) return loaded_;
        wchar_t helpDirectory[kTypeLibraryPathRoom] = {};
        const size_t helpLength = HelpDirectoryLength(path_.Get());
        if (helpLength < kTypeLibraryPathRoom) lstrcpynW(helpDirectory, path_.Get(), static_cast<int>(helpLength) + 1);
        if (scope == RegistrationScope::User) {
            OwnedLibrary automation(LoadLibraryW(L"oleaut32.dll"));
            auto forUser = AutomationRoutine<RegisterTypeLibRoutine>(automation.Get(), "RegisterTypeLibForUser");
            if (forUser != nullptr) return forUser(typeLib_.Get(), path_.Get(), helpDirectory);
        }
        return RegisterTypeLib(typeLib_.Get(), path_.Get(), helpDirectory);
    }

    // Looked up at run time, so the module loads where the export is missing.
    void UnregisterTypeLibrary(RegistrationScope scope) {
        if (FAILED(LoadTypeLibrary())) return;
        TLIBATTR* attributes = nullptr;
        if (FAILED(typeLib_->GetLibAttr(&attributes)) || attributes == nullptr) return;
        OwnedLibrary automation(LoadLibraryW(L"oleaut32.dll"));
        auto unregister = scope == RegistrationScope::User
                              ? AutomationRoutine<UnRegisterTypeLibRoutine>(automation.Get(), "UnRegisterTypeLibForUser")
                              : nullptr;
        if (unregister == nullptr) {
            unregister = AutomationRoutine<UnRegisterTypeLibRoutine>(automation.Get(), "UnRegisterTypeLib");
        }
        if (unregister != nullptr) {
            // Whatever it answers, the module's unregistration goes on.
            (void)unregister(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                             attributes->syskind);
        }
        typeLib_->ReleaseTLibAttr(attributes);
    }

private:
    bool loadTried_ = false;
    HRESULT loaded_ = E_UNEXPECTED;
    OwnedBstr path_;
    OwnedInterface<ITypeLib> typeLib_;
};

}  // namespace

// One system object per export call: the type library it loads is released when the call ends.
HRESULT RunModuleRegistration(ModuleRegistration work, const wchar_t* commandLine) {
    Win32RegistrationSystem system;
    if (work == ModuleRegistration::Register) return RegisterModule(system);
    if (work == ModuleRegistration::Unregister) return UnregisterModule(system);
    return InstallModule(system, work == ModuleRegistration::Install,
                         commandLine != nullptr && lstrcmpiW(commandLine, L"user") == 0);
}
