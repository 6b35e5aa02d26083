#pragma once
// On 64-bit Windows the 32- and 64-bit registrations of a module share most of
// HKEY_CLASSES_ROOT (ProgIDs among them); only a few subtrees, CLSID first, have
// a view per bitness. While the other bitness's build of a module is still
// registered, unregistering this one must leave the shared keys to it.
#include <cstdint>
#include <vector>

#include "platform/registry.h"

// What a removal does with the keys both registry views share: deletes them
// (the last registration goes), or keeps them for the other bitness's build,
// which is still registered.
enum class SharedClassKeys { Delete, Keep };

// Whether `name`, a path below HKEY_CLASSES_ROOT, lies in a subtree that has a
// view per bitness (CLSID, Interface, DirectShow, Media Type, MediaFoundation).
bool IsPerViewClassesPath(const char16_t* name);

// A registry that passes everything on to `inner` except deletions of keys and
// values in the shared part of HKEY_CLASSES_ROOT, which it refuses with
// ERROR_ACCESS_DENIED (so a walker that deletes a tree stops at the first one).
class SharedClassKeysKept final : public platform::Registry {
public:
    explicit SharedClassKeysKept(platform::Registry& inner) : inner_(inner) {}

    std::uint32_t OpenKey(platform::RegistryKey parent, const char16_t* name, std::uint32_t access,
                          platform::RegistryKey& out) override;
    std::uint32_t CreateKey(platform::RegistryKey parent, const char16_t* name, std::uint32_t access,
                            platform::RegistryKey& out) override;
    std::uint32_t SetValue(platform::RegistryKey key, const char16_t* name, std::uint32_t type, const void* data,
                           std::uint32_t size) override;
    std::uint32_t DeleteValue(platform::RegistryKey key, const char16_t* name) override;
    std::uint32_t DeleteKey(platform::RegistryKey parent, const char16_t* name) override;
    std::uint32_t EnumKey(platform::RegistryKey key, std::uint32_t index, char16_t* name,
                          std::uint32_t capacity) override;
    std::uint32_t QuerySubkeyCount(platform::RegistryKey key, std::uint32_t& count) override;
    std::uint32_t CloseKey(platform::RegistryKey key) override;

private:
    bool IsShared(platform::RegistryKey parent, const char16_t* name) const;
    std::uint32_t Remember(std::uint32_t error, platform::RegistryKey parent, const char16_t* name,
                           platform::RegistryKey out);

    platform::Registry& inner_;
    std::vector<platform::RegistryKey> sharedKeys_;  // open handles in the shared part
};
