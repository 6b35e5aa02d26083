#include "module/saved_registry_tree.h"

#include <cstring>

#include "platform/registry_names.h"
#include "registrar/delete_key_tree.h"
#include "registrar/owned_key.h"

using platform::kErrorSuccess;

namespace {

std::size_t TextLength(const char16_t* text) {
    std::size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // namespace

bool SavedRegistryTree::Tree::operator==(const Tree& other) const {
    if (exists != other.exists || values != other.values || subkeys.size() != other.subkeys.size()) return false;
    for (size_t i = 0; i < subkeys.size(); ++i) {
        if (!platform::NamesEqualIgnoringCase(subkeys[i].first.data(), other.subkeys[i].first.data()) ||
            !(subkeys[i].second == other.subkeys[i].second)) {
            return false;
        }
    }
    return true;
}

SavedRegistryTree::SavedRegistryTree(platform::Registry& registry, platform::RegistryKey root, const char16_t* path,
                                     std::uint32_t view)
    : registry_(registry), root_(root), path_(path, path + TextLength(path) + 1), view_(view),
      saveError_(Read(root, path, view, saved_)) {}

std::uint32_t SavedRegistryTree::Read(platform::RegistryKey parent, const char16_t* name, std::uint32_t view,
                                      Tree& tree) const {
    OwnedKey key(registry_);
    const std::uint32_t opened = key.Open(parent, name, platform::kKeyRead | view);
    if (opened == platform::kErrorFileNotFound) return kErrorSuccess;
    if (opened != kErrorSuccess) return opened;
    tree.exists = true;
    for (std::uint32_t i = 0;; ++i) {
        char16_t name[kSubkeyNameUnits + 1];  // the keys saved here have short value names
        std::uint32_t type = 0;
        std::vector<unsigned char> data;
        const std::uint32_t read = registry_.EnumValue(key.Get(), i, name, kSubkeyNameUnits + 1, type, data);
        if (read == platform::kErrorNoMoreItems) break;
        if (read != kErrorSuccess) return read;
        const std::uint32_t units = static_cast<std::uint32_t>(TextLength(name) + 1);
        const std::uint32_t size = static_cast<std::uint32_t>(data.size());
        const std::size_t at = tree.values.size();
        tree.values.resize(at + 12 + units * sizeof(char16_t) + size);
        unsigned char* to = tree.values.data() + at;
        std::memcpy(to, &units, 4);
        std::memcpy(to + 4, name, units * sizeof(char16_t));
        to += 4 + units * sizeof(char16_t);
        std::memcpy(to, &type, 4);
        std::memcpy(to + 4, &size, 4);
        if (size != 0) std::memcpy(to + 8, data.data(), size);
    }
    for (std::uint32_t i = 0;; ++i) {
        char16_t subkey[kSubkeyNameUnits + 1];  // wine takes 256 units
        const std::uint32_t listed = registry_.EnumKey(key.Get(), i, subkey, kSubkeyNameUnits + 1);
        if (listed == platform::kErrorNoMoreItems) break;
        if (listed != kErrorSuccess) return listed;
        // Below an opened key the view is settled already.
        Tree below;
        const std::uint32_t belowRead = Read(key.Get(), subkey, 0, below);
        tree.subkeys.emplace_back(Text(subkey, subkey + TextLength(subkey) + 1), std::move(below));
        if (belowRead != kErrorSuccess) return belowRead;
    }
    return kErrorSuccess;
}

void SavedRegistryTree::Write(platform::RegistryKey key, const Tree& tree) const {
    for (const unsigned char* at = tree.values.data(); at != tree.values.data() + tree.values.size();) {
        std::uint32_t units = 0, type = 0, size = 0;
        std::memcpy(&units, at, 4);
        Text name(units);
        std::memcpy(name.data(), at + 4, units * sizeof(char16_t));
        at += 4 + units * sizeof(char16_t);
        std::memcpy(&type, at, 4);
        std::memcpy(&size, at + 4, 4);
        at += 8;
        (void)registry_.SetValue(key, name[0] == 0 ? nullptr : name.data(), type, size == 0 ? nullptr : at, size);
        at += size;
    }
    for (const auto& subkey : tree.subkeys) {
        OwnedKey created(registry_);
        if (created.Create(key, subkey.first.data(), platform::kKeyAllAccess) == kErrorSuccess) {
            Write(created.Get(), subkey.second);
        }
    }
}

void SavedRegistryTree::Restore() const noexcept {
    if (saveError_ != kErrorSuccess) return;
    try {
        Tree now;
        if (Read(root_, path_.data(), view_, now) == kErrorSuccess && now == saved_) return;
        // The key's parent, opened in the saved view, so its subtree can go.
        Text parentPath(path_);
        char16_t* separator = nullptr;
        for (char16_t* p = parentPath.data(); *p != 0; ++p) {
            if (*p == u'\\') separator = p;
        }
        if (separator == nullptr) return;  // always below a root's subkey here
        *separator = 0;
        const char16_t* const leaf = path_.data() + (separator - parentPath.data()) + 1;
        OwnedKey parent(registry_);
        if (parent.Open(root_, parentPath.data(), platform::kKeyAllAccess | view_) != kErrorSuccess) return;
        (void)DeleteKeyTree(registry_, parent.Get(), leaf);
        if (!saved_.exists) return;
        OwnedKey key(registry_);
        if (key.Create(parent.Get(), leaf, platform::kKeyAllAccess) == kErrorSuccess) Write(key.Get(), saved_);
    } catch (...) {
        // Out of memory while comparing: the key stays as the platform left it.
    }
}
