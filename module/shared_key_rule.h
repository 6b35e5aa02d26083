#pragma once
// The shared-key rule of the module's registration, in one place. On 64-bit
// Windows the 32- and 64-bit builds of the module register side by side: the
// keys below CLSID and Interface have a copy per registry view, everything
// else they write (the ProgIDs, the type library's TypeLib entry with its
// name, FLAGS and HELPDIR) is one key for both ("Registry Keys Affected by
// WOW64"). So:
// - a removal keeps the shared keys (SharedClassKeys::Keep) while the other
//   bitness's build still serves one of the module's classes in the classes
//   the removal writes, and deletes them (SharedClassKeys::Delete) once it
//   is the last;
// - with Keep the type library's removal takes only this build's file entry
//   (TypeLib\{LIBID}\<version>\<lcid>\win32|win64): the platform would take
//   the interface keys and the shared entries the other build still needs;
// - with Delete it asks the platform, then deletes the library's interface
//   keys in the other view, which the other build's registration wrote:
//   whether the platform's removal reaches that view is not documented
//   (RegisterTypeLib's page names no view), and after the last removal
//   nothing of the module may stay;
// - for the user, the machine's keys of the library and its interfaces are
//   restored around the platform's calls (they may reach the machine's
//   classes), and the removal deletes the user's containers it leaves empty.
// Portable: templates over a system as registration_system.h describes it,
// so the DLL's calls are direct; the rest over the registry seam.
#include <new>
#include <optional>

#include "module/registration_system.h"
#include "module/saved_registry_tree.h"
#include "registrar/delete_key_tree.h"
#include "registrar/owned_key.h"

// A key path put together from parts (fixed room: the string library's
// members would grow the DLL); every path here fits.
class KeyPath {
public:
    KeyPath& operator<<(const char16_t* part);
    const char16_t* Get() const { return text_; }

private:
    static constexpr std::size_t kUnits = 128;
    char16_t text_[kUnits] = {};
    std::size_t length_ = 0;
};

// While it lives, the machine's keys of the type library and of its
// interfaces, in both registry views, are saved (Save); when it goes they are
// restored. For the user's registration, which must not change the
// machine's. When anything could not be saved, Result() says why and nothing
// is restored: the caller then leaves the platform's registration alone.
class MachineTypeLibraryKeysRestored {
public:
    explicit MachineTypeLibraryKeysRestored(platform::Registry& registry) : registry_(registry) {}
    ~MachineTypeLibraryKeysRestored();
    MachineTypeLibraryKeysRestored(const MachineTypeLibraryKeysRestored&) = delete;
    MachineTypeLibraryKeysRestored& operator=(const MachineTypeLibraryKeysRestored&) = delete;

    // Saves HKLM\`parent``guid` in both views. May throw std::bad_alloc.
    // Room for the library and three interfaces (the module's has one);
    // beyond that the save fails with E_OUTOFMEMORY.
    HResult Save(const char16_t* parent, const char16_t* guid);
    void SetResult(HResult result) { result_ = result; }
    HResult Result() const { return result_; }

private:
    static constexpr std::size_t kRoom = 8;
    platform::Registry& registry_;
    std::optional<SavedRegistryTree> saved_[kRoom];  // a fixed room: no growth code in the DLL
    std::size_t count_ = 0;
    HResult result_ = kResultFail;
};

// TypeLib\{LIBID}\<version>\<lcid>\<platform> below HKEY_CLASSES_ROOT, and
// the <lcid> key once it is empty.
void DeleteTypeLibraryFileEntry(platform::Registry& registry, const TypeLibraryName& name);

// After the user's removal: the user's CLSID, Interface and TypeLib keys (in
// both views) and the user's classes key itself, each once it holds nothing.
void DeleteEmptyUserContainers(platform::Registry& registry);

// The in-process server of `clsid` in the view `view` of the classes `scope`
// writes, into `server` (261 units): 0 when there is none (or it is no text),
// 1 when it was read, 2 when it is longer than any path of this module.
inline int ReadOtherViewServer(platform::Registry& registry, std::uint32_t view, RegistrationScope scope,
                        const char16_t* clsid, char16_t* server) {
    // The user's classes by their own path: with a view flag, a classes root
    // pointed at them (RegOverridePredefKey) is not always what is opened.
    const bool user = scope == RegistrationScope::User;
    KeyPath name;
    name << (user ? u"Software\\Classes\\CLSID\\" : u"CLSID\\") << clsid << u"\\InprocServer32";
    OwnedKey key(registry);
    if (key.Open(user ? platform::kCurrentUser : platform::kClassesRoot, name.Get(), platform::kKeyQueryValue | view) !=
        platform::kErrorSuccess) {
        return 0;
    }
    std::uint32_t type = 0;
    std::vector<unsigned char> data;
    if (registry.QueryValue(key.Get(), nullptr, type, data) != platform::kErrorSuccess) return 0;
    if (data.size() > 260 * 2) return 2;
    if ((type != platform::kRegSz && type != platform::kRegExpandSz) || data.size() <= 2) return 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) server[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return 1;
}

// Interface\`iid` below HKEY_CLASSES_ROOT in the view `view`, with its subtree.
inline void DeleteInterfaceKey(platform::Registry& registry, std::uint32_t view, const char16_t* iid) {
    OwnedKey interfaces(registry);
    if (interfaces.Open(platform::kClassesRoot, u"Interface", platform::kKeyAllAccess | view) == platform::kErrorSuccess) {
        (void)DeleteKeyTree(registry, interfaces.Get(), iid);
    }
}

// Whether the other bitness's view of the classes `scope` writes has an
// in-process server for class `index` that is another file than this
// module. False where there is one view; false too where the hive keeps one
// set of keys for both bitnesses, since what is found there is this
// module's own.
template <class System>
bool ClassServedInOtherRegistryView(System& system, std::size_t index, RegistrationScope scope) {
    const std::uint32_t view = system.OtherRegistryView();
    char16_t clsid[kGuidTextUnits];
    if (view == 0 || !system.ClassId(index, clsid)) return false;
    char16_t server[261] = {};
    const int found = ReadOtherViewServer(system.Registry(), view, scope, clsid, server);
    return found == 2 || (found == 1 && !system.NamesModuleFile(server));
}

template <class System>
SharedClassKeys SharedKeysOnRemoval(System& system, RegistrationScope scope) {
    for (std::size_t i = 0; i < system.ClassCount(); ++i) {
        if (ClassServedInOtherRegistryView(system, i, scope)) return SharedClassKeys::Keep;
    }
    return SharedClassKeys::Delete;
}

// Saves the machine's keys of the library and of each of its interfaces into
// `restored`; the failure that stopped the save, else S_OK.
template <class System>
HResult SaveMachineTypeLibraryKeys(System& system, MachineTypeLibraryKeysRestored& restored) {
    TypeLibraryName name;
    HResult result = system.TypeLibraryNames(name);
    if (Failed(result)) return result;
    result = restored.Save(u"Software\\Classes\\TypeLib\\", name.libid);
    if (Failed(result)) return result;
    std::size_t types = 0;
    result = system.TypeLibraryTypeCount(types);
    if (Failed(result)) return result;
    for (std::size_t i = 0; i < types; ++i) {
        char16_t iid[kGuidTextUnits];
        result = system.TypeLibraryInterface(i, iid);
        if (Failed(result)) return result;
        if (result != kResultOk) continue;
        result = restored.Save(u"Software\\Classes\\Interface\\", iid);
        if (Failed(result)) return result;
    }
    return kResultOk;
}

// The platform's removal, then the interface keys in the other view.
template <class System>
void UnregisterEverywhere(System& system, RegistrationScope scope) {
    system.UnregisterTypeLibrary(scope);
    const std::uint32_t view = system.OtherRegistryView();
    std::size_t types = 0;
    if (view == 0 || Failed(system.TypeLibraryTypeCount(types))) return;
    for (std::size_t i = 0; i < types; ++i) {
        char16_t iid[kGuidTextUnits];
        if (system.TypeLibraryInterface(i, iid) == kResultOk) DeleteInterfaceKey(system.Registry(), view, iid);
    }
}

// The type library's registration: the load's failure; for the user the
// failure of saving the machine's keys (nothing is registered then);
// otherwise the platform's result.
template <class System>
HResult RegisterModuleTypeLibrary(System& system, RegistrationScope scope) {
    const HResult loaded = system.LoadTypeLibrary();
    if (Failed(loaded)) return loaded;
    if (scope == RegistrationScope::User) {
        MachineTypeLibraryKeysRestored machineRestored(system.Registry());
        machineRestored.SetResult(SaveMachineTypeLibraryKeys(system, machineRestored));
        // What the platform would change in the machine's classes could not be restored.
        if (Failed(machineRestored.Result())) return machineRestored.Result();
        return system.RegisterTypeLibrary(scope);
    }
    return system.RegisterTypeLibrary(scope);
}

// The type library's removal under the rule above. Only the load's result is
// reported; everything after it ends quietly. When the machine's keys cannot
// all be saved (for the user), the platform, which may reach them, is not
// asked: nothing goes that could not be restored, and the library stays.
template <class System>
HResult UnregisterModuleTypeLibrary(System& system, RegistrationScope scope, SharedClassKeys shared) {
    const HResult loaded = system.LoadTypeLibrary();
    if (Failed(loaded)) return loaded;
    TypeLibraryName name;
    if (Failed(system.TypeLibraryNames(name))) return loaded;
    if (shared == SharedClassKeys::Keep) {
        DeleteTypeLibraryFileEntry(system.Registry(), name);
    } else if (scope == RegistrationScope::Machine) {
        UnregisterEverywhere(system, scope);
    } else {
        try {
            MachineTypeLibraryKeysRestored machineRestored(system.Registry());
            machineRestored.SetResult(SaveMachineTypeLibraryKeys(system, machineRestored));
            if (Succeeded(machineRestored.Result())) UnregisterEverywhere(system, scope);
        } catch (const std::bad_alloc&) {
            // Nothing was asked of the platform.
        }
    }
    return loaded;
}
