/*
 * Swaps the one registry handle a holder owns, on the rule that the old handle goes only once its
 * successor is open. Open and Create work on a local handle and pass it to Replace, which closes
 * the old one through Close.
 */
#include "registrar/owned_key.h"

std::uint32_t OwnedKey::Replace(platform::RegistryKey key) {
    std::uint32_t closed = Close();
    key_ = key;
    return closed;
}

std::uint32_t OwnedKey::Open(platform::RegistryKey parent, const char16_t* name,
                             std::uint32_t access, std::uint32_t* previousClose) {
    platform::RegistryKey opened = platform::kNoKey;
    // The held handle is still open during this call, so parent may be that very handle.
    std::uint32_t error = registry_.OpenKey(parent, name, access, opened);
    if (error != platform::kErrorSuccess) return error;
    std::uint32_t closed = Replace(opened);
    if (previousClose != nullptr) *previousClose = closed;
    return platform::kErrorSuccess;
}

std::uint32_t OwnedKey::Create(platform::RegistryKey parent, const char16_t* name,
                               std::uint32_t access, std::uint32_t* previousClose) {
    platform::RegistryKey created = platform::kNoKey;
    std::uint32_t error = registry_.CreateKey(parent, name, access, created);
    if (error != platform::kErrorSuccess) return error;
    std::uint32_t closed = Replace(created);
    if (previousClose != nullptr) *previousClose = closed;
    return platform::kErrorSuccess;
}

std::uint32_t OwnedKey::Close() {
    if (key_ == platform::kNoKey) return platform::kErrorSuccess;
    platform::RegistryKey key = key_;
    // Emptied before the call, so the destructor does not try a failed close again.
    key_ = platform::kNoKey;
    return registry_.CloseKey(key);
}
