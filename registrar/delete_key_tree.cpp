/*
 * Removes a registry key bottom-up by recursion, each level holding its own key open while its
 * children go, and answers whether a key has subkeys.
 */
#include "registrar/delete_key_tree.h"

#include "registrar/owned_key.h"

std::uint32_t DeleteKeyTree(platform::Registry& registry, platform::RegistryKey parent,
                            const char16_t* name) {
    OwnedKey opened(registry);
    std::uint32_t error = opened.Open(parent, name, platform::kKeyRead | platform::kKeyWrite);
    if (error != platform::kErrorSuccess) return error;
    // Each level needs its own buffer: the name in it is still in use as the recursive call's
    // `name`.
    char16_t child[kSubkeyNameUnits];
    // Every pass deletes the first child or returns, so the loop ends.
    while (registry.EnumKey(opened.Get(), 0, child, kSubkeyNameUnits) == platform::kErrorSuccess) {
        error = DeleteKeyTree(registry, opened.Get(), child);
        if (error != platform::kErrorSuccess) return error;  // `opened` closes itself
    }
    (void)opened.Close();
    // Any enumeration failure leads here, not just running out of children; this deletion's result
    // is then what the caller gets.
    return registry.DeleteKey(parent, name);
}

bool KeyIsLeaf(platform::Registry& registry, platform::RegistryKey key) {
    if (key == platform::kNoKey) return true;
    std::uint32_t count = 0;
    if (registry.QuerySubkeyCount(key, count) != platform::kErrorSuccess) return true;
    return count == 0;
}
