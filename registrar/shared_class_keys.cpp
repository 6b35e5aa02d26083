/*
 * Wraps another registry so that deletions in the shared part of HKEY_CLASSES_ROOT are refused
 * while opens, writes and queries go through. Directly below the root, the first component of the
 * path decides whether a key is shared; deeper down, the property is inherited through the handles
 * kept in sharedKeys_. Keys must therefore be opened, created and closed through the same wrapper,
 * or the list no longer matches the handles in use.
 */
#include "registrar/shared_class_keys.h"

#include <algorithm>

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Whether the first component of `path` is `word` (ASCII, any letter case).
bool FirstComponentIs(const char16_t* path, const char16_t* word) {
    // Only the path is folded, so `word` must be given in lower case. A path that ends early
    // mismatches at its terminator, before anything beyond it is read.
    for (; *word != u'\0'; ++path, ++word) {
        if (Lower(*path) != *word) return false;
    }
    // The component must end here as well: "CLSID\Foo" matches "clsid", "clsidx" does not.
    return *path == u'\0' || *path == u'\\';
}

}  // namespace

bool IsPerViewClassesPath(const char16_t* name) {
    if (name == nullptr) return false;
    for (const char16_t* subtree : {u"clsid", u"interface", u"directshow", u"media type", u"mediafoundation"}) {
        if (FirstComponentIs(name, subtree)) return true;
    }
    return false;
}

bool SharedClassKeysKept::IsShared(platform::RegistryKey parent, const char16_t* name) const {
    if (parent == platform::kClassesRoot) return name != nullptr && *name != u'\0' && !IsPerViewClassesPath(name);
    // Below any other parent the name plays no part: a key named CLSID under a recorded ProgID key
    // is shared because its parent is.
    return std::find(sharedKeys_.begin(), sharedKeys_.end(), parent) != sharedKeys_.end();
}

std::uint32_t SharedClassKeysKept::Remember(std::uint32_t error, platform::RegistryKey parent,
                                            const char16_t* name, platform::RegistryKey out) {
    if (error == platform::kErrorSuccess && IsShared(parent, name)) {
        // Growing the list can throw. An unrecorded handle would escape the deletion checks, so it
        // is closed and the caller gets an error code instead.
        try {
            sharedKeys_.push_back(out);
        } catch (...) {
            (void)inner_.CloseKey(out);
            return platform::kErrorNotEnoughMemory;
        }
    }
    return error;
}

std::uint32_t SharedClassKeysKept::OpenKey(platform::RegistryKey parent, const char16_t* name,
                                           std::uint32_t access, platform::RegistryKey& out) {
    platform::RegistryKey opened = platform::kNoKey;
    std::uint32_t error = inner_.OpenKey(parent, name, access, opened);
    error = Remember(error, parent, name, opened);
    // Written on success only, so a handle that Remember has already closed never reaches the
    // caller.
    if (error == platform::kErrorSuccess) out = opened;
    return error;
}

std::uint32_t SharedClassKeysKept::CreateKey(platform::RegistryKey parent, const char16_t* name,
                                             std::uint32_t access, platform::RegistryKey& out) {
    platform::RegistryKey created = platform::kNoKey;
    std::uint32_t error = inner_.CreateKey(parent, name, access, created);
    error = Remember(error, parent, name, created);
    if (error == platform::kErrorSuccess) out = created;
    return error;
}

std::uint32_t SharedClassKeysKept::SetValue(platform::RegistryKey key, const char16_t* name, std::uint32_t type,
                                            const void* data, std::uint32_t size) {
    return inner_.SetValue(key, name, type, data, size);
}

std::uint32_t SharedClassKeysKept::DeleteValue(platform::RegistryKey key, const char16_t* name) {
    if (std::find(sharedKeys_.begin(), sharedKeys_.end(), key) != sharedKeys_.end()) {
        return platform::kErrorAccessDenied;
    }
    return inner_.DeleteValue(key, name);
}

std::uint32_t SharedClassKeysKept::DeleteKey(platform::RegistryKey parent, const char16_t* name) {
    if (IsShared(parent, name)) return platform::kErrorAccessDenied;
    return inner_.DeleteKey(parent, name);
}

std::uint32_t SharedClassKeysKept::EnumKey(platform::RegistryKey key, std::uint32_t index, char16_t* name,
                                           std::uint32_t capacity) {
    return inner_.EnumKey(key, index, name, capacity);
}

std::uint32_t SharedClassKeysKept::QuerySubkeyCount(platform::RegistryKey key, std::uint32_t& count) {
    return inner_.QuerySubkeyCount(key, count);
}

std::uint32_t SharedClassKeysKept::CloseKey(platform::RegistryKey key) {
    const auto found = std::find(sharedKeys_.begin(), sharedKeys_.end(), key);
    // Dropped from the list because a later key may be given the same handle value and would then
    // wrongly count as shared.
    if (found != sharedKeys_.end()) sharedKeys_.erase(found);
    return inner_.CloseKey(key);
}
