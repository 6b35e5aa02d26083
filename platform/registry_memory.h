#pragma once
// A registry held in memory, for tests and the pelmo tool. It behaves as the
// system registry does under wine, as far as the registrar can tell:
// - names are compared without regard to case (ordinal upper case) and kept in
//   the case they were created with; subkeys and values are listed in ordinal
//   upper-case order of their names;
// - names are paths: `\` separates levels, repeated and trailing separators are
//   ignored, a leading one is ERROR_BAD_PATHNAME; a level longer than 256 units
//   is ERROR_INVALID_PARAMETER; an empty name is the key itself (opening a root
//   that way answers the root's own handle, anything else a new handle);
// - handles carry their access rights: values need KEY_SET_VALUE (writing,
//   deleting) or KEY_QUERY_VALUE (querying), new subkeys KEY_CREATE_SUB_KEY,
//   enumeration KEY_ENUMERATE_SUB_KEYS; deleting a key needs no right on the
//   parent's handle; a write-protected key cannot be opened for writing or
//   deleted (ERROR_ACCESS_DENIED);
// - deleting a key fails with ERROR_ACCESS_DENIED while it has subkeys; handles
//   to a deleted key answer ERROR_KEY_DELETED until they are closed;
// - the seven predefined roots always exist and are never closed.
// Every call can be made to fail first, by a hook (see SetFailureHook).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/registry.h"
#include "platform/wide_string.h"

namespace platform {

enum class RegistryOperation { OpenKey, CreateKey, SetValue, DeleteValue, DeleteKey, EnumKey,
                               QuerySubkeyCount, CloseKey };

// What a call is about to do, as the failure hook sees it.
struct RegistryCall {
    RegistryOperation operation;
    std::size_t number;        // 1 for the registry's first call, counting every call
    const WideString& keyPath;  // full path of the handle's key; empty for a bad handle
    const char16_t* name;      // the subkey or value name given, or null
    std::uint32_t access;      // the access asked for (open and create), else 0
};

// A change that took effect, as the observer sees it.
struct RegistryChange {
    enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey };
    Kind kind;
    const WideString& keyPath;    // full path with the long root name, names as stored
    const WideString& valueName;  // SetValue, DeleteValue: empty for the default value
    std::uint32_t type;           // SetValue
    const std::vector<unsigned char>& data;  // SetValue
};

class MemoryRegistry final : public Registry {
public:
    struct Value {
        WideString name;  // empty for the default value
        std::uint32_t type = kRegNone;
        std::vector<unsigned char> data;
    };

    class Key : public std::enable_shared_from_this<Key> {
    public:
        const WideString& Name() const { return name_; }
        // In ordinal upper-case order of their names (the default value first).
        std::vector<const Key*> Subkeys() const;
        std::vector<const Value*> Values() const;
        const Value* FindValue(const WideString& name) const;
        const Key* FindSubkey(const WideString& name) const;

    private:
        friend class MemoryRegistry;
        WideString name_;
        Key* parent_ = nullptr;  // null for a root or a deleted key
        RegistryKey root_ = kNoKey;
        bool deleted_ = false;
        bool writeProtected_ = false;
        std::map<WideString, std::shared_ptr<Key>> subkeys_;  // by upper-case name
        std::map<WideString, Value> values_;                  // by upper-case name
    };

    // The roots of RootKeyTable order, with their long names.
    static const RegistryKey kRoots[7];
    static const char16_t* RootName(RegistryKey root);  // null for no root

    MemoryRegistry();
    ~MemoryRegistry() override;
    MemoryRegistry(const MemoryRegistry&) = delete;
    MemoryRegistry& operator=(const MemoryRegistry&) = delete;

    std::uint32_t OpenKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                          RegistryKey& out) override;
    std::uint32_t CreateKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                            RegistryKey& out) override;
    std::uint32_t SetValue(RegistryKey key, const char16_t* name, std::uint32_t type,
                           const void* data, std::uint32_t size) override;
    std::uint32_t DeleteValue(RegistryKey key, const char16_t* name) override;
    std::uint32_t DeleteKey(RegistryKey parent, const char16_t* name) override;
    std::uint32_t EnumKey(RegistryKey key, std::uint32_t index, char16_t* name,
                          std::uint32_t capacity) override;
    std::uint32_t QuerySubkeyCount(RegistryKey key, std::uint32_t& count) override;
    std::uint32_t CloseKey(RegistryKey key) override;
    // Values need KEY_QUERY_VALUE; these calls do not count for the failure hook.
    std::uint32_t QueryValue(RegistryKey key, const char16_t* name, std::uint32_t& type,
                             std::vector<unsigned char>& data) override;
    std::uint32_t EnumValue(RegistryKey key, std::uint32_t index, char16_t* name, std::uint32_t capacity,
                            std::uint32_t& type, std::vector<unsigned char>& data) override;
    std::uint32_t QueryValueCount(RegistryKey key, std::uint32_t& count) override;

    // Inspection. `path` is relative to a root, levels separated by `\`; the
    // empty path is the root itself. Null when there is no such key.
    const Key* Find(RegistryKey root, const WideString& path) const;
    const Key* Root(RegistryKey root) const;

    // A protected key cannot be opened or created with any right beyond KEY_READ,
    // nor deleted. False when there is no such key.
    bool SetWriteProtected(RegistryKey root, const WideString& path, bool writeProtected);

    // Called before every operation, with the call's details; an answer other
    // than 0 is returned as the operation's error and the operation does nothing
    // (except that a failed close still gives its handle up, as a close that
    // fails on the platform leaves no usable handle either).
    using FailureHook = std::function<std::uint32_t(const RegistryCall&)>;
    void SetFailureHook(FailureHook hook) { failureHook_ = std::move(hook); }

    // Called after every change that took effect.
    using Observer = std::function<void(const RegistryChange&)>;
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

    std::size_t CallCount() const { return callCount_; }
    std::size_t OpenHandleCount() const { return handles_.size(); }

private:
    struct Handle {
        std::shared_ptr<Key> key;
        std::uint32_t access;
    };

    Key* Resolve(RegistryKey key, std::uint32_t* access);
    // The key behind `key` when its handle may read values.
    std::uint32_t ReadableKey(RegistryKey key, const Key*& target);
    std::uint32_t Enter(RegistryOperation operation, RegistryKey key, const char16_t* name,
                        std::uint32_t access);
    std::uint32_t Walk(Key* start, const char16_t* name, bool create, std::uint32_t access,
                       std::uint32_t handleAccess, Key*& found);
    RegistryKey NewHandle(Key* key, std::uint32_t access);
    void Notify(RegistryChange::Kind kind, const Key* key, const WideString& valueName,
                std::uint32_t type, const std::vector<unsigned char>& data);
    static WideString PathOf(const Key* key);

    std::map<RegistryKey, std::shared_ptr<Key>> roots_;
    std::map<RegistryKey, Handle> handles_;
    RegistryKey nextHandle_ = 0x100;
    std::size_t callCount_ = 0;
    FailureHook failureHook_;
    Observer observer_;
};

}  // namespace platform
