/*
 * Cuts an in-memory registry down to the keys that one list of patterns selects and a second list
 * does not exclude. Paths and pattern texts are split into levels the same way, and the copy and
 * the single-path query share one matching routine. The copy walks each root depth first with a
 * stack of key names, so the path of the current key is at hand for matching and for creating it
 * in the target.
 */
#include "tools/pelmo/regscript_key_filter.h"

#include <new>

#include "platform/registry_names.h"
#include "registrar/script_tables.h"

namespace {

using platform::MemoryRegistry;

// A prefix match: HKCR\CLSID covers CLSID itself and all keys below it, while a pattern deeper
// than the path fails. A pattern without names covers its whole root. The size check also keeps
// names[i] in range.
bool Matches(const KeyPattern& pattern, platform::RegistryKey root, const std::vector<WideString>& names) {
    if (pattern.root != root || pattern.names.size() > names.size()) return false;
    for (std::size_t i = 0; i < pattern.names.size(); ++i) {
        const WideString& want = pattern.names[i];
        if (want != u"*" && !platform::NamesEqualIgnoringCase(want.c_str(), names[i].c_str())) return false;
    }
    return true;
}

// The names of a path's levels, split at each backslash (an empty level stays).
std::vector<WideString> SplitPath(const WideString& path) {
    // Starting with one empty level means the result is never empty, which ParseKeyPattern relies
    // on when it reads levels[0].
    std::vector<WideString> names(1);
    for (char16_t unit : path) {
        if (unit == u'\\') {
            names.emplace_back();
        } else {
            names.back().push_back(unit);
        }
    }
    return names;
}

bool MatchesAny(const std::vector<KeyPattern>& patterns, platform::RegistryKey root,
                const std::vector<WideString>& names) {
    for (const KeyPattern& pattern : patterns) {
        if (Matches(pattern, root, names)) return true;
    }
    return false;
}

}  // namespace

bool InRegistryPart(const std::vector<KeyPattern>& only, const std::vector<KeyPattern>& except,
                    platform::RegistryKey root, const WideString& path) {
    const std::vector<WideString> names = SplitPath(path);
    return !MatchesAny(except, root, names) && (only.empty() || MatchesAny(only, root, names));
}

namespace {

class PartCopier {
public:
    PartCopier(const std::vector<KeyPattern>& only, const std::vector<KeyPattern>& except,
               MemoryRegistry& part)
        : only_(only), except_(except), part_(part) {}

    bool CopyRoot(platform::RegistryKey root, const MemoryRegistry::Key& key) {
        root_ = root;
        names_.clear();
        return CopySubkeys(key);
    }

private:
    // The push and pop around CopyKey keep names_ equal to the path of the key being visited; the
    // pop comes before the failure test so the stack stays balanced.
    bool CopySubkeys(const MemoryRegistry::Key& key) {
        for (const MemoryRegistry::Key* sub : key.Subkeys()) {
            names_.push_back(sub->Name());
            const bool ok = CopyKey(*sub);
            names_.pop_back();
            if (!ok) return false;
        }
        return true;
    }

    bool CopyKey(const MemoryRegistry::Key& key) {
        // Exclusion counts as success and skips the whole subtree, since a prefix match would
        // exclude the deeper keys too.
        if (MatchesAny(except_, root_, names_)) return true;
        // A key that lost every subkey to the part and has no values of its own
        // is left out: it was only a path in the script too.
        const bool own = !key.Values().empty() || key.Subkeys().empty();
        if (own && (only_.empty() || MatchesAny(only_, root_, names_))) {
            WideString path;
            for (const WideString& name : names_) path += (path.empty() ? u"" : u"\\") + name;
            platform::RegistryKey created = platform::kNoKey;
            if (part_.CreateKey(root_, path.c_str(), platform::kKeyAllAccess, created) != 0) return false;
            bool ok = true;
            for (const MemoryRegistry::Value* value : key.Values()) {
                // After a failure the remaining values are skipped but the loop runs out, so the
                // key is still closed below.
                ok = ok && part_.SetValue(created, value->name.c_str(), value->type, value->data.data(),
                                          static_cast<std::uint32_t>(value->data.size())) == 0;
            }
            ok = part_.CloseKey(created) == 0 && ok;
            if (!ok) return false;
        }
        // Descends even when this key was not selected: with HKCR\TypeLib\* the key TypeLib does
        // not match, but its subkeys do.
        return CopySubkeys(key);
    }

    const std::vector<KeyPattern>& only_;
    const std::vector<KeyPattern>& except_;
    MemoryRegistry& part_;
    platform::RegistryKey root_ = platform::kNoKey;
    std::vector<WideString> names_;
};

}  // namespace

// "HKCR\TypeLib\*" gives the root and the names TypeLib and *. A trailing backslash makes an empty
// last level and is refused. After a failure pattern.root is kNoKey.
bool ParseKeyPattern(const WideString& text, KeyPattern& pattern) {
    pattern = {};
    const std::vector<WideString> levels = SplitPath(text);
    for (const WideString& level : levels) {
        if (level.empty()) return false;
    }
    pattern.root = LookupRootKey(levels[0].c_str());
    if (pattern.root == platform::kNoKey) return false;
    pattern.names.assign(levels.begin() + 1, levels.end());
    return true;
}

// On failure `part` keeps the keys copied so far.
bool CopyRegistryPart(const MemoryRegistry& registered, const std::vector<KeyPattern>& only,
                      const std::vector<KeyPattern>& except, MemoryRegistry& part) {
    try {
        PartCopier copier(only, except, part);
        for (platform::RegistryKey root : MemoryRegistry::kRoots) {
            const MemoryRegistry::Key* key = registered.Root(root);
            if (key != nullptr && !copier.CopyRoot(root, *key)) return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
