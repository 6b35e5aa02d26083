/*
 * Forwards each registry call to a MemoryRegistry while a failing_allocator::Exempt object is
 * alive, and builds and destroys that registry under the same kind of guard. Each guard is a local
 * that lasts until its method returns, so it spans the whole forwarded call and no more. Calls
 * made directly through `memory` get no guard from this class.
 */
#pragma once
// The in-memory registry standing for the system's: its own bookkeeping is
// exempt from the failing allocator, as the system registry's heap is not ours
// and a registry call answers an error code, never an exception.
#include <cstdint>
#include <memory>

#include "platform/registry_memory.h"
#include "tests/support/failing_allocator.h"

class ExemptRegistry final : public platform::Registry {
public:
    ExemptRegistry() = default;
    ~ExemptRegistry() override {
        failing_allocator::Exempt exempt;
        // Members are destroyed only after this body, when the guard is gone, so the registry is
        // released here; the pointer's own destructor then finds null.
        owned_.reset();
    }
    ExemptRegistry(const ExemptRegistry&) = delete;
    ExemptRegistry& operator=(const ExemptRegistry&) = delete;

    std::uint32_t OpenKey(platform::RegistryKey parent, const char16_t* name, std::uint32_t access,
                          platform::RegistryKey& out) override {
        failing_allocator::Exempt exempt;
        return memory.OpenKey(parent, name, access, out);
    }
    std::uint32_t CreateKey(platform::RegistryKey parent, const char16_t* name, std::uint32_t access,
                            platform::RegistryKey& out) override {
        failing_allocator::Exempt exempt;
        return memory.CreateKey(parent, name, access, out);
    }
    std::uint32_t SetValue(platform::RegistryKey key, const char16_t* name, std::uint32_t type,
                           const void* data, std::uint32_t size) override {
        failing_allocator::Exempt exempt;
        return memory.SetValue(key, name, type, data, size);
    }
    std::uint32_t DeleteValue(platform::RegistryKey key, const char16_t* name) override {
        failing_allocator::Exempt exempt;
        return memory.DeleteValue(key, name);
    }
    std::uint32_t DeleteKey(platform::RegistryKey parent, const char16_t* name) override {
        failing_allocator::Exempt exempt;
        return memory.DeleteKey(parent, name);
    }
    std::uint32_t EnumKey(platform::RegistryKey key, std::uint32_t index, char16_t* name,
                          std::uint32_t capacity) override {
        failing_allocator::Exempt exempt;
        return memory.EnumKey(key, index, name, capacity);
    }
    std::uint32_t QuerySubkeyCount(platform::RegistryKey key, std::uint32_t& count) override {
        failing_allocator::Exempt exempt;
        return memory.QuerySubkeyCount(key, count);
    }
    std::uint32_t CloseKey(platform::RegistryKey key) override {
        failing_allocator::Exempt exempt;
        return memory.CloseKey(key);
    }

private:
    // A function, because the guard must be alive while make_unique allocates, and a default
    // member initializer has no place for a local object.
    static std::unique_ptr<platform::MemoryRegistry> Make() {
        failing_allocator::Exempt exempt;
        return std::make_unique<platform::MemoryRegistry>();
    }
    std::unique_ptr<platform::MemoryRegistry> owned_ = Make();

public:
    // Must stay declared after owned_: members are initialized in declaration order, and this one
    // dereferences the pointer. It refers to nothing once the destructor has reset owned_.
    platform::MemoryRegistry& memory = *owned_;
};
