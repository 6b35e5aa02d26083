#pragma once
// A key of the system registry with everything below it, saved so that it can
// be put back exactly: its values (names, types, bytes) and subkeys, or the
// fact that it did not exist.
#include <windows.h>

#include <utility>
#include <vector>

class SavedRegistryTree {
public:
    // Saves `root`\`path` as the registry view `view` (0, KEY_WOW64_32KEY or
    // KEY_WOW64_64KEY) shows it. May throw std::bad_alloc. A read that fails
    // (anything but a key that is not there) stops the save: see SaveError.
    SavedRegistryTree(HKEY root, const wchar_t* path, REGSAM view);

    // ERROR_SUCCESS when everything below the key was saved, else the error of
    // the read that stopped the save. An incomplete copy is never written back.
    LONG SaveError() const noexcept { return saveError_; }

    // Makes the key hold what was saved again, when it no longer does: deletes
    // what was added, writes back what went (a key that did not exist is
    // deleted with its subtree). Does nothing when the save was incomplete:
    // writing back part of the key would lose the rest. Best effort; never
    // throws.
    void Restore() const noexcept;

private:
    // Zero-terminated text (std::wstring would bring its whole library in).
    using Text = std::vector<wchar_t>;
    struct Value {
        Text name;
        DWORD type;
        std::vector<BYTE> data;
        bool operator==(const Value& other) const {
            return type == other.type && data == other.data && lstrcmpiW(name.data(), other.name.data()) == 0;
        }
    };
    struct Tree {
        bool exists = false;
        std::vector<Value> values;
        std::vector<std::pair<Text, Tree>> subkeys;
        bool operator==(const Tree& other) const;
    };

    // Reads `parent`\`name` into `tree`; the error of the first read that
    // failed, else ERROR_SUCCESS (also for a key that is not there).
    static LONG Read(HKEY parent, const wchar_t* name, REGSAM view, Tree& tree);
    static void Write(HKEY key, const Tree& tree);

    HKEY root_;
    Text path_;
    REGSAM view_;
    Tree saved_;
    LONG saveError_;
};
