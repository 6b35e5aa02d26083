#include "module/saved_registry_tree.h"

#include "platform/owned_handle.h"

bool SavedRegistryTree::Tree::operator==(const Tree& other) const {
    if (exists != other.exists || values != other.values || subkeys.size() != other.subkeys.size()) return false;
    for (size_t i = 0; i < subkeys.size(); ++i) {
        if (lstrcmpiW(subkeys[i].first.c_str(), other.subkeys[i].first.c_str()) != 0 ||
            !(subkeys[i].second == other.subkeys[i].second)) {
            return false;
        }
    }
    return true;
}

SavedRegistryTree::SavedRegistryTree(HKEY root, const wchar_t* path, REGSAM view)
    : root_(root), path_(path), view_(view), saved_(Read(root, path, view)) {}

SavedRegistryTree::Tree SavedRegistryTree::Read(HKEY parent, const wchar_t* name, REGSAM view) {
    Tree tree;
    OwnedRegistryKey key;
    if (RegOpenKeyExW(parent, name, 0, KEY_READ | view, key.Put()) != ERROR_SUCCESS) return tree;
    tree.exists = true;
    DWORD subkeyCount = 0, longestSubkey = 0, valueCount = 0, longestValueName = 0, longestData = 0;
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeyCount, &longestSubkey, nullptr, &valueCount,
                         &longestValueName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return tree;
    }
    std::vector<wchar_t> valueName(longestValueName + 1);
    for (DWORD i = 0; i < valueCount; ++i) {
        Value value{std::wstring(), 0, std::vector<BYTE>(longestData)};
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD size = longestData;
        if (RegEnumValueW(key.Get(), i, valueName.data(), &nameLength, nullptr, &value.type,
                          value.data.empty() ? nullptr : value.data.data(), &size) != ERROR_SUCCESS) {
            break;
        }
        value.name.assign(valueName.data(), nameLength);
        value.data.resize(size);
        tree.values.push_back(std::move(value));
    }
    std::vector<wchar_t> subkeyName(longestSubkey + 1);
    for (DWORD i = 0; i < subkeyCount; ++i) {
        DWORD nameLength = static_cast<DWORD>(subkeyName.size());
        if (RegEnumKeyExW(key.Get(), i, subkeyName.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        std::wstring subkey(subkeyName.data(), nameLength);
        // Below an opened key the view is settled already.
        Tree below = Read(key.Get(), subkey.c_str(), 0);
        tree.subkeys.emplace_back(std::move(subkey), std::move(below));
    }
    return tree;
}

void SavedRegistryTree::Write(HKEY key, const Tree& tree) {
    for (const Value& value : tree.values) {
        (void)RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type,
                             value.data.empty() ? nullptr : value.data.data(), static_cast<DWORD>(value.data.size()));
    }
    for (const auto& subkey : tree.subkeys) {
        OwnedRegistryKey created;
        if (RegCreateKeyExW(key, subkey.first.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, created.Put(),
                            nullptr) == ERROR_SUCCESS) {
            Write(created.Get(), subkey.second);
        }
    }
}

void SavedRegistryTree::Restore() const noexcept {
    try {
        if (Read(root_, path_.c_str(), view_) == saved_) return;
        // The key's parent, opened in the saved view, so its subtree can go.
        const size_t separator = path_.find_last_of(L'\\');
        const std::wstring parentPath = separator == std::wstring::npos ? std::wstring() : path_.substr(0, separator);
        const std::wstring leaf = separator == std::wstring::npos ? path_ : path_.substr(separator + 1);
        OwnedRegistryKey parent;
        if (RegOpenKeyExW(root_, parentPath.c_str(), 0, KEY_ALL_ACCESS | view_, parent.Put()) != ERROR_SUCCESS) {
            return;
        }
        (void)RegDeleteTreeW(parent.Get(), leaf.c_str());
        (void)RegDeleteKeyW(parent.Get(), leaf.c_str());
        if (!saved_.exists) return;
        OwnedRegistryKey key;
        if (RegCreateKeyExW(parent.Get(), leaf.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                            nullptr) == ERROR_SUCCESS) {
            Write(key.Get(), saved_);
        }
    } catch (...) {
        // Out of memory while comparing: the key stays as the platform left it.
    }
}
