#pragma once
// A registry that passes every call on to another one and keeps the error of
// the first value write the other refused. The script walk passes over such
// a value with a warning; a registration of the module that lost a value (its
// server's path, say) must not answer S_OK, so the module's run asks here.
#include <cstdint>

#include "platform/registry.h"

class RefusedWriteRecorder final : public platform::Registry {
public:
    explicit RefusedWriteRecorder(platform::Registry& inner) : inner_(inner) {}

    // ERROR_SUCCESS while every write went through, else the first refusal's error.
    std::uint32_t FirstRefusal() const { return firstRefusal_; }

    std::uint32_t OpenKey(platform::RegistryKey parent, const char16_t* name, std::uint32_t access,
                          platform::RegistryKey& out) override {
        return inner_.OpenKey(parent, name, access, out);
    }
    std::uint32_t CreateKey(platform::RegistryKey parent, const char16_t* name, std::uint32_t access,
                            platform::RegistryKey& out) override {
        return inner_.CreateKey(parent, name, access, out);
    }
    std::uint32_t SetValue(platform::RegistryKey key, const char16_t* name, std::uint32_t type, const void* data,
                           std::uint32_t size) override {
        const std::uint32_t error = inner_.SetValue(key, name, type, data, size);
        if (error != platform::kErrorSuccess && firstRefusal_ == platform::kErrorSuccess) firstRefusal_ = error;
        return error;
    }
    std::uint32_t DeleteValue(platform::RegistryKey key, const char16_t* name) override {
        return inner_.DeleteValue(key, name);
    }
    std::uint32_t DeleteKey(platform::RegistryKey parent, const char16_t* name) override {
        return inner_.DeleteKey(parent, name);
    }
    std::uint32_t EnumKey(platform::RegistryKey key, std::uint32_t index, char16_t* name,
                          std::uint32_t capacity) override {
        return inner_.EnumKey(key, index, name, capacity);
    }
    std::uint32_t QuerySubkeyCount(platform::RegistryKey key, std::uint32_t& count) override {
        return inner_.QuerySubkeyCount(key, count);
    }
    std::uint32_t CloseKey(platform::RegistryKey key) override { return inner_.CloseKey(key); }

private:
    platform::Registry& inner_;
    std::uint32_t firstRefusal_ = platform::kErrorSuccess;
};
