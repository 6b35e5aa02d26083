#pragma once
// `pelmo regscript export --only KEY --except KEY`: a part of what a script
// registers, for installers that give the parts of one registration to
// different components (on 64-bit Windows HKCR\CLSID and HKCR\Interface are
// kept per registry view, the rest of HKCR is shared by both).
#include <vector>

#include "platform/registry_memory.h"
#include "platform/wide_string.h"

// A key pattern: a root (short or long name) and key names; "*" stands for any
// one name. A key matches when the pattern's levels are its first levels.
struct KeyPattern {
    platform::RegistryKey root = platform::kNoKey;
    std::vector<WideString> names;
};

// False when `text` (such as "HKCR\CLSID" or "HKCR\TypeLib\*\*\0\win32")
// does not start with a root key name or holds an empty level.
bool ParseKeyPattern(const WideString& text, KeyPattern& pattern);

// Copies into the empty `part` every key of `registered` that matches one of
// `only` (all keys when `only` is empty) and none of `except`, with its values;
// a key with neither values nor subkeys is copied as such. The keys above a
// copied key come along as path only, without their values, and a key whose
// subkeys are all left out is left out with them. False when out of memory.
bool CopyRegistryPart(const platform::MemoryRegistry& registered, const std::vector<KeyPattern>& only,
                      const std::vector<KeyPattern>& except, platform::MemoryRegistry& part);

// Whether the key `path` (names joined by '\\') below `root` belongs to the
// part: it matches one of `only` (or `only` is empty) and none of `except`.
bool InRegistryPart(const std::vector<KeyPattern>& only, const std::vector<KeyPattern>& except,
                    platform::RegistryKey root, const WideString& path);
