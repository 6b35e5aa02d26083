#include "module/shared_key_rule.h"

#include "registrar/delete_key_tree.h"
#include "registrar/owned_key.h"

using platform::kErrorSuccess;

namespace {

// Deletes `parent`\`name` when it holds neither subkeys nor values.
void DeleteKeyIfEmpty(platform::Registry& registry, platform::RegistryKey parent, const char16_t* name) {
    OwnedKey key(registry);
    if (key.Open(parent, name, platform::kKeyRead) != kErrorSuccess) return;
    std::uint32_t subkeys = 1, values = 1;
    const bool empty = registry.QuerySubkeyCount(key.Get(), subkeys) == kErrorSuccess &&
                       registry.QueryValueCount(key.Get(), values) == kErrorSuccess && subkeys == 0 && values == 0;
    (void)key.Close();
    if (empty) (void)registry.DeleteKey(parent, name);
}

}  // namespace

KeyPath& KeyPath::operator<<(const char16_t* part) {
    while (*part != 0 && length_ + 1 < kUnits) text_[length_++] = *part++;
    text_[length_] = 0;
    return *this;
}

MachineTypeLibraryKeysRestored::~MachineTypeLibraryKeysRestored() {
    if (Failed(result_)) return;
    for (std::size_t i = 0; i < count_; ++i) saved_[i]->Restore();
}

HResult MachineTypeLibraryKeysRestored::Save(const char16_t* parent, const char16_t* guid) {
    KeyPath path;
    path << parent << guid;
    for (std::uint32_t view : {platform::kKeyWow64_64, platform::kKeyWow64_32}) {
        if (count_ == kRoom) return kResultOutOfMemory;
        const SavedRegistryTree& tree = saved_[count_++].emplace(registry_, platform::kLocalMachine, path.Get(), view);
        if (tree.SaveError() != kErrorSuccess) return HResultFromWin32(tree.SaveError());
    }
    return kResultOk;
}

void DeleteTypeLibraryFileEntry(platform::Registry& registry, const TypeLibraryName& name) {
    KeyPath path;
    path << u"TypeLib\\" << name.libid << u"\\" << name.version;
    OwnedKey version(registry);
    if (version.Open(platform::kClassesRoot, path.Get(), platform::kKeyAllAccess) != kErrorSuccess) return;
    OwnedKey locale(registry);
    if (locale.Open(version.Get(), name.locale, platform::kKeyAllAccess) != kErrorSuccess) return;
    (void)DeleteKeyTree(registry, locale.Get(), name.platform);
    std::uint32_t subkeys = 1;
    const std::uint32_t queried = registry.QuerySubkeyCount(locale.Get(), subkeys);
    (void)locale.Close();
    if (queried == kErrorSuccess && subkeys == 0) (void)registry.DeleteKey(version.Get(), name.locale);
}

void DeleteEmptyUserContainers(platform::Registry& registry) {
    // The keys of the user's classes that hold other keys only (CLSID stays by
    // the script's NoRemove, Interface and TypeLib are the platform's), and the
    // user's classes themselves where the system keeps them as a plain key:
    // the user's registration may have created them, its removal deletes them
    // once nothing is left in them, so the user's classes are as before.
    for (std::uint32_t view : {platform::kKeyWow64_64, platform::kKeyWow64_32}) {
        OwnedKey classes(registry);
        if (classes.Open(platform::kCurrentUser, u"Software\\Classes", platform::kKeyAllAccess | view) != kErrorSuccess) {
            continue;
        }
        for (const char16_t* container : {u"CLSID", u"Interface", u"TypeLib"}) {
            DeleteKeyIfEmpty(registry, classes.Get(), container);
        }
    }
    OwnedKey software(registry);
    if (software.Open(platform::kCurrentUser, u"Software", platform::kKeyAllAccess) == kErrorSuccess) {
        DeleteKeyIfEmpty(registry, software.Get(), u"Classes");
    }
}
