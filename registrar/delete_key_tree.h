#pragma once
// Deleting a key with its whole subtree, and telling whether a key has subkeys.
#include <cstdint>

#include "platform/registry.h"

// Subkey names met during a subtree deletion are read into 256 units.
constexpr std::uint32_t kSubkeyNameUnits = 256;

// Depth first, always the first remaining child. A Win32 error code: a deletion
// that fails part-way leaves the rest of the subtree in place.
[[nodiscard]] std::uint32_t DeleteKeyTree(platform::Registry& registry,
                                          platform::RegistryKey parent, const char16_t* name);

// False when the key reports at least one subkey; true otherwise, also when the
// query fails or there is no key.
[[nodiscard]] bool KeyIsLeaf(platform::Registry& registry, platform::RegistryKey key);
