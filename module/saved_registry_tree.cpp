#include "module/saved_registry_tree.h"

#include <cstring>
#include <new>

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

namespace {

// Walks a tree's value buffer: each value's name, type, bytes and size. The
// name is copied out (the buffer keeps it unaligned) into room on the stack:
// a write-back allocates nothing, so a heap that is full cannot stop it.
template <class Visit>
void ForEachValue(const std::vector<unsigned char>& values, Visit visit) {
    for (const unsigned char* at = values.data(); at != values.data() + values.size();) {
        std::uint32_t units = 0, type = 0, size = 0;
        std::memcpy(&units, at, 4);
        char16_t name[kSubkeyNameUnits + 1];  // as the save read them
        std::memcpy(name, at + 4, units * sizeof(char16_t));
        at += 4 + units * sizeof(char16_t);
        std::memcpy(&type, at, 4);
        std::memcpy(&size, at + 4, 4);
        at += 8;
        visit(name, type, size == 0 ? nullptr : at, size);
        at += size;
    }
}

bool HoldsValue(const std::vector<unsigned char>& values, const char16_t* wanted) {
    bool found = false;
    ForEachValue(values, [&](const char16_t* name, std::uint32_t, const unsigned char*, std::uint32_t) {
        if (platform::NamesEqualIgnoringCase(name, wanted)) found = true;
    });
    return found;
}

}  // namespace

void SavedRegistryTree::Write(platform::RegistryKey key, const Tree& tree, const Tree* now) const {
    // Everything saved is written first; only then goes what the saved copy
    // does not hold, so a write that fails never costs a key or value saved.
    ForEachValue(tree.values, [&](const char16_t* name, std::uint32_t type, const unsigned char* data,
                                  std::uint32_t size) {
        (void)registry_.SetValue(key, name[0] == 0 ? nullptr : name, type, data, size);
    });
    for (const auto& subkey : tree.subkeys) {
        const Tree* below = nullptr;
        if (now != nullptr) {
            for (const auto& there : now->subkeys) {
                if (platform::NamesEqualIgnoringCase(there.first.data(), subkey.first.data())) below = &there.second;
            }
        }
        OwnedKey created(registry_);
        if (created.Create(key, subkey.first.data(), platform::kKeyAllAccess) == kErrorSuccess) {
            Write(created.Get(), subkey.second, below);
        }
    }
    if (now == nullptr) return;
    ForEachValue(now->values, [&](const char16_t* name, std::uint32_t, const unsigned char*, std::uint32_t) {
        if (!HoldsValue(tree.values, name)) (void)registry_.DeleteValue(key, name[0] == 0 ? nullptr : name);
    });
    for (const auto& there : now->subkeys) {
        bool saved = false;
        for (const auto& subkey : tree.subkeys) {
            if (platform::NamesEqualIgnoringCase(there.first.data(), subkey.first.data())) saved = true;
        }
        if (!saved) (void)DeleteKeyTree(registry_, key, there.first.data());
    }
}

void SavedRegistryTree::Restore() const noexcept {
    if (saveError_ != kErrorSuccess) return;
    try {
        // What the key holds now; where memory runs out reading it, as far as
        // it was read: the saved copy is written all the same.
        Tree now;
        try {
            if (Read(root_, path_.data(), view_, now) == kErrorSuccess && now == saved_) return;
        } catch (const std::bad_alloc&) {
        }
        if (saved_.exists) {
            // Put back in place over what is there (`now`, as far as it could
            // be read): nothing is deleted before the saved copy is written.
            OwnedKey key(registry_);
            if (key.Create(root_, path_.data(), platform::kKeyAllAccess | view_) == kErrorSuccess) {
                Write(key.Get(), saved_, &now);
            }
            return;
        }
        // The key did not exist: it goes with its subtree, from its parent
        // opened in the saved view.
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
    } catch (...) {
        // Nothing here throws any more; a key that cannot be put back stays as
        // the platform left it.
    }
}
