#include "module/module_registration.h"

#include "module/module_state.h"
#include "module/type_library.h"
#include "platform/owned_handle.h"

namespace {

HRESULT Register(bool perUser) {
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->registerClass == nullptr) continue;
        const HRESULT result = row->registerClass(true);
        if (FAILED(result)) return result;
    }
    return RegisterModuleTypeLibrary(perUser);
}

HRESULT Unregister(bool perUser) {
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->registerClass != nullptr) (void)row->registerClass(false);
    }
    (void)UnregisterModuleTypeLibrary(perUser);
    return S_OK;
}

// While it lives, HKEY_CLASSES_ROOT names the current user's classes in this
// process: the script's keys and RegisterTypeLib's land there.
class UserClassesOverride {
public:
    HRESULT Begin() {
        LONG error = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, classes_.Put(), nullptr);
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

HRESULT RegisterModule() { return Register(false); }

HRESULT UnregisterModule() { return Unregister(false); }

HRESULT InstallModule(bool install, const wchar_t* commandLine) {
    const bool perUser = commandLine != nullptr && lstrcmpiW(commandLine, L"user") == 0;
    if (!perUser) return install ? Register(false) : Unregister(false);
    UserClassesOverride userClasses;
    const HRESULT overridden = userClasses.Begin();
    if (FAILED(overridden)) return overridden;
    return install ? Register(true) : Unregister(true);
}
