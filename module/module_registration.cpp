#include "module/module_registration.h"

#include "module/module_state.h"
#include "module/registry_views.h"
#include "module/type_library.h"
#include "platform/owned_handle.h"

namespace {

HRESULT Register(RegistrationScope scope) {
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->registerClass == nullptr) continue;
        const HRESULT result = row->registerClass(ScriptMode::Register, SharedClassKeys::Delete);
        if (FAILED(result)) return result;
    }
    return RegisterModuleTypeLibrary(scope);
}

// While the other bitness's build still serves one of the module's classes in
// the classes `scope` writes, what both builds share (the ProgIDs, the type
// library's entries and its interface keys) stays for it.
SharedClassKeys SharedKeysOnRemoval(RegistrationScope scope) {
    for (const ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (ClassServedInOtherRegistryView(*row->clsid, scope, g_module.instance)) return SharedClassKeys::Keep;
    }
    return SharedClassKeys::Delete;
}

HRESULT Unregister(RegistrationScope scope) {
    const SharedClassKeys shared = SharedKeysOnRemoval(scope);
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->registerClass != nullptr) (void)row->registerClass(ScriptMode::Unregister, shared);
    }
    (void)UnregisterModuleTypeLibrary(scope, shared);
    return S_OK;
}

// Deletes `parent`\`name` when it holds neither subkeys nor values.
void DeleteKeyIfEmpty(HKEY parent, const wchar_t* name) {
    OwnedRegistryKey key;
    if (RegOpenKeyExW(parent, name, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
    DWORD subkeys = 1, values = 1;
    const LONG queried = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                          nullptr, nullptr, nullptr, nullptr);
    key.Reset();
    if (queried == ERROR_SUCCESS && subkeys == 0 && values == 0) (void)RegDeleteKeyW(parent, name);
}

// The keys of the user's classes that hold other keys only (CLSID stays by
// the script's NoRemove, Interface and TypeLib are the platform's), and the
// user's classes themselves where the system keeps them as a plain key: the
// user's registration may have created them, its removal deletes them once
// nothing is left in them, so the user's classes are as before.
void DeleteEmptyUserContainers() {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        OwnedRegistryKey classes;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_ALL_ACCESS | view, classes.Put()) !=
            ERROR_SUCCESS) {
            continue;
        }
        for (const wchar_t* container : {L"CLSID", L"Interface", L"TypeLib"}) DeleteKeyIfEmpty(classes.Get(), container);
    }
    OwnedRegistryKey software;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_ALL_ACCESS, software.Put()) == ERROR_SUCCESS) {
        DeleteKeyIfEmpty(software.Get(), L"Classes");
    }
}

// While it lives, HKEY_CLASSES_ROOT names the current user's classes in this
// process: the script's keys and RegisterTypeLib's land there.
class UserClassesOverride {
public:
    // Registration creates the user's classes where they are missing; removal
    // only opens them (ERROR_FILE_NOT_FOUND: there is nothing to remove).
    HRESULT Begin(bool create) {
        LONG error = create ? RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS,
                                              nullptr, classes_.Put(), nullptr)
                            : RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_ALL_ACCESS, classes_.Put());
        if (error == ERROR_SUCCESS) error = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_.Get());
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
        active_ = true;
        return S_OK;
    }
    ~UserClassesOverride() {
        if (active_) (void)RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    }

private:
    OwnedRegistryKey classes_;
    bool active_ = false;
};

}  // namespace

HRESULT RegisterModule() { return Register(RegistrationScope::Machine); }

HRESULT UnregisterModule() { return Unregister(RegistrationScope::Machine); }

HRESULT InstallModule(bool install, const wchar_t* commandLine) {
    const bool perUser = commandLine != nullptr && lstrcmpiW(commandLine, L"user") == 0;
    if (!perUser) return install ? RegisterModule() : UnregisterModule();
    HRESULT result = S_OK;
    {
        UserClassesOverride userClasses;
        const HRESULT overridden = userClasses.Begin(install);
        if (!install && overridden == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
        if (FAILED(overridden)) return overridden;
        result = install ? Register(RegistrationScope::User) : Unregister(RegistrationScope::User);
    }
    if (!install) DeleteEmptyUserContainers();
    return result;
}
