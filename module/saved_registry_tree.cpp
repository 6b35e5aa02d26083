#include "module/saved_registry_tree.h"

#include "platform/owned_handle.h"

bool SavedRegistryTree::Tree::operator==(const Tree& other) const {
    if (exists != other.exists || values != other.values || subkeys.size() != other.subkeys.size()) return false;
    for (size_t i = 0; i < subkeys.size(); ++i) {
        if (lstrcmpiW(subkeys[i].first.data(), other.subkeys[i].first.data()) != 0 ||
            !(subkeys[i].second == other.subkeys[i].second)) {
            return false;
        }
    }
    return true;
}

SavedRegistryTree::SavedRegistryTree(HKEY root, const wchar_t* path, REGSAM view)
    : root_(root), path_(path, path + lstrlenW(path) + 1), view_(view), saveError_(Read(root, path, view, saved_)) {}

LONG SavedRegistryTree::Read(HKEY parent, const wchar_t* name, REGSAM view, Tree& tree) {
    OwnedRegistryKey key;
    const LONG opened = RegOpenKeyExW(parent, name, 0, KEY_READ | view, key.Put());
    if (opened == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (opened != ERROR_SUCCESS) return opened;
    tree.exists = true;
    DWORD subkeyCount = 0, longestSubkey = 0, valueCount = 0, longestValueName = 0, longestData = 0;
    const LONG queried = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeyCount, &longestSubkey, nullptr,
                                          &valueCount, &longestValueName, &longestData, nullptr, nullptr);
    if (queried != ERROR_SUCCESS) return queried;
    std::vector<wchar_t> valueName(longestValueName + 1);
    for (DWORD i = 0; i < valueCount; ++i) {
        Value value{Text(), 0, std::vector<BYTE>(longestData)};
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD size = longestData;
        const LONG read = RegEnumValueW(key.Get(), i, valueName.data(), &nameLength, nullptr, &value.type,
                                        value.data.empty() ? nullptr : value.data.data(), &size);
        if (read == ERROR_NO_MORE_ITEMS) break;  // a value went meanwhile: the list is complete
        if (read != ERROR_SUCCESS) return read;
        value.name.assign(valueName.data(), valueName.data() + nameLength + 1);
        value.data.resize(size);
        tree.values.push_back(std::move(value));
    }
    std::vector<wchar_t> subkeyName(longestSubkey + 1);
    for (DWORD i = 0; i < subkeyCount; ++i) {
        DWORD nameLength = static_cast<DWORD>(subkeyName.size());
        const LONG listed =
            RegEnumKeyExW(key.Get(), i, subkeyName.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS) break;
        if (listed != ERROR_SUCCESS) return listed;
        Text subkey(subkeyName.data(), subkeyName.data() + nameLength + 1);
        // Below an opened key the view is settled already.
        Tree below;
        const LONG belowRead = Read(key.Get(), subkey.data(), 0, below);
        tree.subkeys.emplace_back(std::move(subkey), std::move(below));
        if (belowRead != ERROR_SUCCESS) return belowRead;
    }
    return ERROR_SUCCESS;
}

void SavedRegistryTree::Write(HKEY key, const Tree& tree) {
    for (const Value& value : tree.values) {
        (void)RegSetValueExW(key, value.name[0] == L'\0' ? nullptr : value.name.data(), 0, value.type,
                             value.data.empty() ? nullptr : value.data.data(), static_cast<DWORD>(value.data.size()));
    }
    for (const auto& subkey : tree.subkeys) {
        OwnedRegistryKey created;
        if (RegCreateKeyExW(key, subkey.first.data(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, created.Put(),
                            nullptr) == ERROR_SUCCESS) {
            Write(created.Get(), subkey.second);
        }
    }
}

void SavedRegistryTree::Restore() const noexcept {
    if (saveError_ != ERROR_SUCCESS) return;
    try {
        Tree now;
        if (Read(root_, path_.data(), view_, now) == ERROR_SUCCESS && now == saved_) return;
        // The key's parent, opened in the saved view, so its subtree can go.
        Text parentPath(path_);
        wchar_t* separator = nullptr;
        for (wchar_t* p = parentPath.data(); *p != L'\0'; ++p) {
            if (*p == L'\\') separator = p;
        }
        if (separator == nullptr) return;  // always below a root's subkey here
        *separator = L'\0';
        const wchar_t* const leaf = path_.data() + (separator - parentPath.data()) + 1;
        OwnedRegistryKey parent;
        if (RegOpenKeyExW(root_, parentPath.data(), 0, KEY_ALL_ACCESS | view_, parent.Put()) != ERROR_SUCCESS) return;
        (void)RegDeleteTreeW(parent.Get(), leaf);
        (void)RegDeleteKeyW(parent.Get(), leaf);
        if (!saved_.exists) return;
        OwnedRegistryKey key;
        if (RegCreateKeyExW(parent.Get(), leaf, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr) ==
            ERROR_SUCCESS) {
            Write(key.Get(), saved_);
        }
    } catch (...) {
        // Out of memory while comparing: the key stays as the platform left it.
    }
}
