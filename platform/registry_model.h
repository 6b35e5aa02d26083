#pragma once
// The registry as a 64-bit (or 32-bit) Windows shows it to a program of a
// given bitness, or as wine does: the same interface as the system registry,
// over keys kept in their physical layout, as `reg export` shows them on
// 64-bit Windows (the 32-bit view of the classes under
// `...\Software\Classes\Wow6432Node`). Host tests run the module's
// registration, the packages' rows and the COM lookup over it, under each
// rule set; the pelmo tool reads customers' exports into it.
//
// Windows' rules, each from the Microsoft Learn page named:
// - "Registry Keys Affected by WOW64" (winprog64/shared-registry-keys), for
//   Windows 7 and later: under HKLM\Software\Classes and
//   HKCU\Software\Classes the subkeys CLSID, Interface, DirectShow,
//   Media Type and MediaFoundation are redirected (the 32-bit view's copy is
//   `Classes\Wow6432Node\<key>`); everything else there (ProgIDs, TypeLib,
//   AppID, file extensions) is shared. HKLM\Software outside Classes is
//   redirected to HKLM\Software\Wow6432Node (its few shared subkeys are not
//   modelled; the module writes none). A 32-bit system has one view.
// - "Registry Redirector" and "Accessing an Alternate Registry View": a
//   32-bit program sees the 32-bit view, a 64-bit one the 64-bit view;
//   KEY_WOW64_32KEY or KEY_WOW64_64KEY in an open's access picks the other
//   (both at once: ERROR_INVALID_PARAMETER). Every handle carries its view;
//   an open below a handle without a flag keeps the handle's view (the page
//   asks callers to repeat the flag; what Windows does otherwise is not
//   documented). RegDeleteKey works in the caller's view: a delete takes the
//   view of the handle it is given.
// - "Merged View of HKEY_CLASSES_ROOT" and "HKEY_CLASSES_ROOT Key":
//   HKEY_CLASSES_ROOT lists the subkeys of the user's classes and those of
//   the machine's that the user's do not duplicate; below CLSID, Interface,
//   TypeLib and AppID (of the page's list of keys found in both) the same
//   holds one level down. A key found in the user's classes hides the
//   machine's key of that name with everything below it. Writing a value
//   goes to the user's key where the key exists there, else to the
//   machine's; a new key goes to the machine's classes; a delete takes the
//   key that a read finds (the user's where it exists).
// - RegOverridePredefKey (winreg): HKEY_CLASSES_ROOT is mapped to another
//   open key for this process until it is restored; a path below it is
//   opened below that key, in the open's view.
//
// Wine's rules, as the counted deviations (tests/windows/
// wine_deviations_test.cpp) and the wine tests measure them: the machine's
// classes as on Windows; HKCU\Software\Classes is one key for both views;
// HKEY_CLASSES_ROOT is the machine's classes, not merged with the user's;
// an open with a view flag below an overridden HKEY_CLASSES_ROOT opens the
// machine's classes in that view.
//
// Handles name keys by their logical path and view and are resolved on every
// call, so a handle to a deleted key answers as the key that is there now.
// Access rights: values need KEY_SET_VALUE or KEY_QUERY_VALUE, enumeration
// KEY_ENUMERATE_SUB_KEYS; under Windows' rules a new subkey needs
// KEY_CREATE_SUB_KEY (wine does not ask).
#include <cstdint>
#include <map>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_memory.h"
#include "platform/wide_string.h"

namespace platform {

enum class RegistryRules { Windows, Wine };

class RegistryModel final : public Registry {
public:
    // `systemBits` 64 or 32; the caller starts as a program of the system's bitness.
    explicit RegistryModel(RegistryRules rules, unsigned systemBits = 64);

    RegistryRules Rules() const { return rules_; }
    unsigned SystemBits() const { return systemBits_; }
    // The bitness of the program that makes the calls from now on (32 or 64;
    // on a 32-bit system always 32).
    void SetCallerBits(unsigned bits);
    unsigned CallerBits() const { return callerBits_; }

    std::uint32_t OpenKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                          RegistryKey& out) override;
    std::uint32_t CreateKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                            RegistryKey& out) override;
    std::uint32_t SetValue(RegistryKey key, const char16_t* name, std::uint32_t type, const void* data,
                           std::uint32_t size) override;
    std::uint32_t DeleteValue(RegistryKey key, const char16_t* name) override;
    std::uint32_t DeleteKey(RegistryKey parent, const char16_t* name) override;
    std::uint32_t EnumKey(RegistryKey key, std::uint32_t index, char16_t* name,
                          std::uint32_t capacity) override;
    std::uint32_t QuerySubkeyCount(RegistryKey key, std::uint32_t& count) override;
    std::uint32_t CloseKey(RegistryKey key) override;

    // Values need KEY_QUERY_VALUE.
    std::uint32_t QueryValue(RegistryKey key, const char16_t* name, std::uint32_t& type,
                             std::vector<unsigned char>& data) override;
    std::uint32_t EnumValue(RegistryKey key, std::uint32_t index, char16_t* name, std::uint32_t capacity,
                            std::uint32_t& type, std::vector<unsigned char>& data) override;
    std::uint32_t QueryValueCount(RegistryKey key, std::uint32_t& count) override;
    std::uint32_t OverrideClassesRoot(RegistryKey key) override;

    // The keys as they are stored: HKEY_CLASSES_ROOT is empty there (it is a
    // view); the views' keys are where `reg export` of a 64-bit Windows shows
    // them. Writing here changes what the views show.
    MemoryRegistry& Physical() { return physical_; }
    const MemoryRegistry& Physical() const { return physical_; }

    std::size_t OpenHandleCount() const { return handles_.size(); }

private:
    // Where a handle points: a root (HKEY_CLASSES_ROOT meaning the merged
    // view), the path below it, and the view.
    struct Location {
        RegistryKey root = kNoKey;
        std::vector<WideString> levels;
        unsigned viewBits = 64;
    };
    struct Handle {
        Location location;
        std::uint32_t access = 0;
    };
    // A location resolved to stored keys: for a merged container both
    // stored keys, else one.
    struct Stored {
        std::vector<WideString> user;     // physical path below HKCU (merged view only)
        std::vector<WideString> machine;  // physical path below `root`
        RegistryKey root = kNoKey;        // the stored root of `machine`
        bool merged = false;              // a container of the merged view: both count
        bool userOwns = false;            // a merged key that the user's classes hold
    };

    std::uint32_t Locate(RegistryKey parent, const char16_t* name, std::uint32_t access, Location& out,
                         std::uint32_t* handleAccess) const;
    Stored Resolve(const Location& location) const;
    std::vector<WideString> Redirect(RegistryKey root, const std::vector<WideString>& levels,
                                     unsigned viewBits) const;
    const MemoryRegistry::Key* FindStored(RegistryKey root, const std::vector<WideString>& path) const;
    bool Exists(const Stored& stored) const;
    // The stored key that values are read from and written to.
    const MemoryRegistry::Key* ValueKey(const Stored& stored, RegistryKey& root,
                                        std::vector<WideString>& path) const;
    // The stored key behind `key`'s values, checked for the access `right`.
    std::uint32_t ValueTarget(RegistryKey key, std::uint32_t right, RegistryKey& root,
                              std::vector<WideString>& path, const MemoryRegistry::Key*& stored) const;
    template <class Change>
    std::uint32_t ChangeValues(RegistryKey key, Change change);
    std::vector<WideString> SubkeyNames(const Stored& stored) const;
    std::uint32_t CreateStored(RegistryKey root, const std::vector<WideString>& path);
    RegistryKey NewHandle(const Location& location, std::uint32_t access);
    const Handle* FindHandle(RegistryKey key) const;

    RegistryRules rules_;
    unsigned systemBits_;
    unsigned callerBits_;
    MemoryRegistry physical_;
    std::map<RegistryKey, Handle> handles_;
    RegistryKey nextHandle_ = 0x1000;
    bool classesOverridden_ = false;
    Location classesOverride_;
};

// Joins path levels with `\`.
WideString JoinRegistryPath(const std::vector<WideString>& levels);

}  // namespace platform
