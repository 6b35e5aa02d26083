#pragma once
// One open registry key handle, or none. Opening into it closes the handle it
// held only after the new open succeeded, so a failed open leaves the old one
// in place. The handle is closed when replaced, closed explicitly, or when the
// holder dies.
#include <cstdint>

#include "platform/registry.h"

class OwnedKey {
public:
    explicit OwnedKey(platform::Registry& registry) : registry_(registry) {}
    ~OwnedKey() { (void)Close(); }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;

    platform::RegistryKey Get() const { return key_; }
    bool Held() const { return key_ != platform::kNoKey; }

    // The Win32 error of the open or create. On success `previousClose`, when
    // given, receives the result of closing the handle held before (0 if none).
    [[nodiscard]] std::uint32_t Open(platform::RegistryKey parent, const char16_t* name,
                                     std::uint32_t access, std::uint32_t* previousClose = nullptr);
    [[nodiscard]] std::uint32_t Create(platform::RegistryKey parent, const char16_t* name,
                                       std::uint32_t access,
                                       std::uint32_t* previousClose = nullptr);

    // Closes the handle; 0 when there was none. The holder is empty afterwards
    // even when closing failed.
    [[nodiscard]] std::uint32_t Close();

private:
    std::uint32_t Replace(platform::RegistryKey key);

    platform::Registry& registry_;
    platform::RegistryKey key_ = platform::kNoKey;
};
