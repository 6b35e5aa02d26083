#pragma once
// The work behind DllRegisterServer, DllUnregisterServer and DllInstall, over
// the system the module registers on (registration_system.h): the DLL's
// exports run it on Windows (registration_system_win32.h), the host tests on
// the registry model. Portable: no Windows header.
#include "module/registration_system.h"
#include "module/shared_key_rule.h"
#include "registrar/owned_key.h"

// While it is active, HKEY_CLASSES_ROOT names the classes a registration
// writes, in this process (RegOverridePredefKey): the current user's, or the
// machine's. The script's keys and RegisterTypeLib's land there, never in
// the merged view, where a write to a key the user's classes hold goes to
// the user's key and a delete takes the user's key ("HKEY_CLASSES_ROOT Key",
// "Merged View of HKEY_CLASSES_ROOT"): a machine-wide registration would
// change the user's.
class ClassesRootOverride {
public:
    explicit ClassesRootOverride(platform::Registry& registry) : registry_(registry), classes_(registry) {}
    // The user's classes are created for a registration where missing; a
    // removal only opens them (ERROR_FILE_NOT_FOUND: nothing to remove). The
    // machine's are opened in the 64-bit view (the key itself is shared).
    HResult Begin(RegistrationScope scope, bool create) {
        const bool user = scope == RegistrationScope::User;
        const platform::RegistryKey root = user ? platform::kCurrentUser : platform::kLocalMachine;
        const std::uint32_t access = platform::kKeyAllAccess | (user ? 0 : platform::kKeyWow64_64);
        std::uint32_t error = create ? classes_.Create(root, u"Software\\Classes", access)
                                     : classes_.Open(root, u"Software\\Classes", access);
        if (error == platform::kErrorSuccess) error = registry_.OverrideClassesRoot(classes_.Get());
        if (error != platform::kErrorSuccess) return HResultFromWin32(error);
        active_ = true;
        return kResultOk;
    }
    ~ClassesRootOverride() {
        if (active_) (void)registry_.OverrideClassesRoot(platform::kNoKey);
    }
    ClassesRootOverride(const ClassesRootOverride&) = delete;
    ClassesRootOverride& operator=(const ClassesRootOverride&) = delete;

private:
    platform::Registry& registry_;
    OwnedKey classes_;
    bool active_ = false;
};

// Every class's registration in table order, then the type library's. The
// first class failure is returned at once (nothing after it is registered);
// otherwise the type library registration's result.
template <class System>
HResult RegisterModule(System& system, RegistrationScope scope = RegistrationScope::Machine) {
    ClassesRootOverride classes(system.Registry());
    const HResult overridden = classes.Begin(scope, true);
    if (Failed(overridden)) return overridden;
    for (std::size_t i = 0; i < system.ClassCount(); ++i) {
        const HResult result = system.RegisterClass(i, ScriptMode::Register, SharedClassKeys::Delete);
        if (Failed(result)) return result;
    }
    return RegisterModuleTypeLibrary(system, scope);
}

// Removes every class's registration in table order, then the type library;
// both are always attempted, failures are ignored: S_OK (for the user: the
// failure to open the user's classes, other than their absence; when the
// classes it writes cannot be opened nothing is touched). While the other bitness's build still serves a class of the
// module (the other registry view names another file), what both builds
// share stays for it (shared_key_rule.h).
template <class System>
HResult UnregisterModule(System& system, RegistrationScope scope = RegistrationScope::Machine) {
    ClassesRootOverride classes(system.Registry());
    const HResult overridden = classes.Begin(scope, false);
    if (Failed(overridden)) {
        // The machine's classes that cannot be opened for writing: nothing of
        // them could go, and the merged view would take the user's keys
        // instead, so nothing is touched.
        if (scope == RegistrationScope::Machine) return kResultOk;
        return overridden == HResultFromWin32(platform::kErrorFileNotFound) ? kResultOk : overridden;
    }
    const SharedClassKeys shared = SharedKeysOnRemoval(system, scope);
    for (std::size_t i = 0; i < system.ClassCount(); ++i) {
        (void)system.RegisterClass(i, ScriptMode::Unregister, shared);
    }
    (void)UnregisterModuleTypeLibrary(system, scope, shared);
    return kResultOk;
}

// DllInstall. `perUser` (the command line "user") registers (or removes) the
// same for the current user only: the same script and type library, with
// HKEY_CLASSES_ROOT standing for HKEY_CURRENT_USER\Software\Classes (as it
// stands for the machine's classes in a machine-wide run), and the type library
// registered per user. Whether the other bitness's build still needs the
// shared keys is asked of the user's classes, never of the machine's; the
// machine's classes stay as they were, and removal deletes the user's CLSID,
// Interface and TypeLib keys once they are left empty, so the user's classes
// are as before the registration. Otherwise RegisterModule or
// UnregisterModule. Removal answers S_OK, unless the user's classes cannot be
// opened: then nothing is touched and that failure is returned.
template <class System>
HResult InstallModule(System& system, bool install, bool perUser) {
    if (!perUser) return install ? RegisterModule(system) : UnregisterModule(system);
    if (install) return RegisterModule(system, RegistrationScope::User);
    const HResult result = UnregisterModule(system, RegistrationScope::User);
    if (Succeeded(result)) DeleteEmptyUserContainers(system.Registry());
    return result;
}
