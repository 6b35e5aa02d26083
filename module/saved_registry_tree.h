#pragma once
// A registry key with everything below it, saved so that it can be put back
// exactly: its values (names, types, bytes) and subkeys, or the fact that it
// did not exist. Portable: over the registry seam, so the module's
// registration runs on the host over the registry model too.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/registry.h"

class SavedRegistryTree {
public:
    // Saves `root`\`path` as the registry view `view` (0, KEY_WOW64_32KEY or
    // KEY_WOW64_64KEY) shows it. May throw std::bad_alloc. A read that fails
    // (anything but a key that is not there) stops the save: see SaveError.
    SavedRegistryTree(platform::Registry& registry, platform::RegistryKey root, const char16_t* path,
                      std::uint32_t view);

    // 0 when everything below the key was saved, else the Win32 error of the
    // read that stopped the save. An incomplete copy is never written back.
    std::uint32_t SaveError() const noexcept { return saveError_; }

    // Makes the key hold what was saved again, when it no longer does: writes
    // the saved values and subkeys over what is there, then deletes what was
    // added (a key that did not exist is deleted with its subtree). Nothing
    // saved is deleted first, so a write that fails loses nothing else. Does nothing when the save was incomplete:
    // writing back part of the key would lose the rest. Best effort; never
    // throws.
    void Restore() const noexcept;

private:
    // Zero-terminated text (the string library's members would grow the DLL).
    using Text = std::vector<char16_t>;
    struct Tree {
        bool exists = false;
        // Each value in turn, as this machine lays out its numbers: its
        // name's units (terminator included) as a 32-bit count and the units,
        // its type, its size and its bytes (one buffer: no per-value records
        // to grow in the DLL).
        std::vector<unsigned char> values;
        std::vector<std::pair<Text, Tree>> subkeys;
        bool operator==(const Tree& other) const;
    };

    // Reads `parent`\`name` into `tree`; the error of the first read that
    // failed, else 0 (also for a key that is not there).
    std::uint32_t Read(platform::RegistryKey parent, const char16_t* name, std::uint32_t view, Tree& tree) const;
    // Writes `tree` into `key`, then deletes what `now` (what the key held,
    // null: nothing) has and `tree` does not.
    void Write(platform::RegistryKey key, const Tree& tree, const Tree* now) const;

    platform::Registry& registry_;
    platform::RegistryKey root_;
    Text path_;
    std::uint32_t view_;
    Tree saved_;
    std::uint32_t saveError_;
};
