#include "platform/registry_memory.h"

#include <cstring>

#include "platform/registry_names.h"

namespace platform {
namespace {

// Wine accepts names of up to 256 units per level (Windows documents 255).
constexpr std::size_t kMaxNameLength = 256;
// Choosing a registry view is not a right to write, so WantsWrite masks these bits out before it
// judges the access.
constexpr std::uint32_t kViewFlags = 0x0300;  // KEY_WOW64_64KEY | KEY_WOW64_32KEY

WideString Upper(const char16_t* text, std::size_t length) {
    WideString out(text, length);
    for (char16_t& unit : out) unit = UpperCaseUnit(unit);
    return out;
}

WideString Upper(const WideString& text) { return Upper(text.data(), text.size()); }

// Anything beyond KEY_READ counts as writing: kKeyRead | 0x0100 leaves 0 and is a read, while
// kKeyRead | kKeySetValue leaves 0x0002 and is a write.
bool WantsWrite(std::uint32_t access) { return ((access & ~kViewFlags) & ~kKeyRead) != 0; }

std::size_t Length(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

const RegistryKey MemoryRegistry::kRoots[7] = {kClassesRoot, kCurrentUser,     kLocalMachine,
                                               kUsers,       kPerformanceData, kDynData,
                                               kCurrentConfig};

const char16_t* MemoryRegistry::RootName(RegistryKey root) {
    switch (root) {
        case kClassesRoot: return u"HKEY_CLASSES_ROOT";
        case kCurrentUser: return u"HKEY_CURRENT_USER";
        case kLocalMachine: return u"HKEY_LOCAL_MACHINE";
        case kUsers: return u"HKEY_USERS";
        case kPerformanceData: return u"HKEY_PERFORMANCE_DATA";
        case kDynData: return u"HKEY_DYN_DATA";
        case kCurrentConfig: return u"HKEY_CURRENT_CONFIG";
        default: return nullptr;
    }
}

// The pointers are borrowed from the tree; one dangles once its key is deleted and no handle holds
// it.
std::vector<const MemoryRegistry::Key*> MemoryRegistry::Key::Subkeys() const {
    std::vector<const Key*> out;
    for (const auto& entry : subkeys_) out.push_back(entry.second.get());
    return out;
}

std::vector<const MemoryRegistry::Value*> MemoryRegistry::Key::Values() const {
    std::vector<const Value*> out;
    for (const auto& entry : values_) out.push_back(&entry.second);
    return out;
}

const MemoryRegistry::Value* MemoryRegistry::Key::FindValue(const WideString& name) const {
    auto it = values_.find(Upper(name));
    return it == values_.end() ? nullptr : &it->second;
}

const MemoryRegistry::Key* MemoryRegistry::Key::FindSubkey(const WideString& name) const {
    auto it = subkeys_.find(Upper(name));
    return it == subkeys_.end() ? nullptr : it->second.get();
}

MemoryRegistry::MemoryRegistry() {
    for (RegistryKey root : kRoots) {
        // Keys must be made as shared pointers, because NewHandle and DeleteKey call
        // shared_from_this on them.
        auto key = std::make_shared<Key>();
        key->name_ = RootName(root);
        key->root_ = root;
        roots_[root] = key;
    }
}

MemoryRegistry::~MemoryRegistry() = default;

// Builds the path from the key upwards, putting each parent in front, so it is complete only while
// the parent links are intact.
WideString MemoryRegistry::PathOf(const Key* key) {
    WideString path = key->name_;
    for (const Key* up = key->parent_; up != nullptr; up = up->parent_) {
        path = up->name_ + u'\\' + path;
    }
    return path;
}

// Looks among the roots first, which carry full access without being opened, then among the open
// handles. Null means that the handle is unknown; `access` may be null when the caller has no use
// for the rights.
MemoryRegistry::Key* MemoryRegistry::Resolve(RegistryKey key, std::uint32_t* access) {
    auto root = roots_.find(key);
    if (root != roots_.end()) {
        if (access != nullptr) *access = kKeyAllAccess;
        return root->second.get();
    }
    auto handle = handles_.find(key);
    if (handle == handles_.end()) return nullptr;
    if (access != nullptr) *access = handle->second.access;
    return handle->second.key.get();
}

// Runs before the operation checks its arguments, so calls with a bad handle are counted and shown
// to the hook too. A nonzero result must end the operation at once.
std::uint32_t MemoryRegistry::Enter(RegistryOperation operation, RegistryKey key,
                                    const char16_t* name, std::uint32_t access) {
    ++callCount_;
    if (!failureHook_) return kErrorSuccess;
    const Key* resolved = Resolve(key, nullptr);
    // The call record holds only a reference to the path, so the string must stay in a local until
    // the hook returns.
    WideString path = resolved != nullptr ? PathOf(resolved) : WideString();
    return failureHook_(RegistryCall{operation, callCount_, path, name, access});
}

// Handles run 0x100, 0x104, 0x108 and so on and are not reused after a close, so a stale one stays
// unknown instead of naming another key.
RegistryKey MemoryRegistry::NewHandle(Key* key, std::uint32_t access) {
    RegistryKey handle = nextHandle_;
    nextHandle_ += 4;
    handles_[handle] = Handle{key->shared_from_this(), access};
    return handle;
}

// The change record refers to the path, name and data without copying them, so an observer must
// copy what it wants to keep.
void MemoryRegistry::Notify(RegistryChange::Kind kind, const Key* key, const WideString& valueName,
                            std::uint32_t type, const std::vector<unsigned char>& data) {
    if (!observer_) return;
    WideString path = PathOf(key);
    observer_(RegistryChange{kind, path, valueName, type, data});
}

std::uint32_t MemoryRegistry::Walk(Key* start, const char16_t* name, bool create,
                                   std::uint32_t access, std::uint32_t handleAccess, Key*& found) {
    if (start->deleted_) return kErrorKeyDeleted;
    std::vector<WideString> levels;
    if (!SplitRegistryPath(name, levels)) return kErrorBadPathname;
    for (const WideString& level : levels) {
        if (level.size() > kMaxNameLength) return kErrorInvalidParameter;
    }
    Key* key = start;
    for (const WideString& level : levels) {
        WideString upper = Upper(level);
        auto it = key->subkeys_.find(upper);
        if (it != key->subkeys_.end()) {
            key = it->second.get();
            continue;
        }
        if (!create) return kErrorFileNotFound;
        if ((handleAccess & kKeyCreateSubKey) == 0 || key->writeProtected_) {
            return kErrorAccessDenied;
        }
        auto made = std::make_shared<Key>();
        made->name_ = level;
        made->parent_ = key;
        made->root_ = key->root_;
        key->subkeys_[upper] = made;
        key = made.get();
        Notify(RegistryChange::Kind::CreateKey, key, WideString(), kRegNone, {});
    }
    if (key->writeProtected_ && WantsWrite(access)) return kErrorAccessDenied;
    found = key;
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::OpenKey(RegistryKey parent, const char16_t* name,
                                      std::uint32_t access, RegistryKey& out) {
    if (std::uint32_t e = Enter(RegistryOperation::OpenKey, parent, name, access)) return e;
    std::uint32_t handleAccess = 0;
    Key* start = Resolve(parent, &handleAccess);
    if (start == nullptr) return kErrorInvalidHandle;
    Key* found = nullptr;
    if (std::uint32_t e = Walk(start, name, false, access, handleAccess, found)) return e;
    // The root named by itself answers its own predefined handle.
    out = (found == start && roots_.count(parent) != 0) ? parent : NewHandle(found, access);
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::CreateKey(RegistryKey parent, const char16_t* name,
                                        std::uint32_t access, RegistryKey& out) {
    if (std::uint32_t e = Enter(RegistryOperation::CreateKey, parent, name, access)) return e;
    std::uint32_t handleAccess = 0;
    Key* start = Resolve(parent, &handleAccess);
    if (start == nullptr) return kErrorInvalidHandle;
    Key* found = nullptr;
    if (std::uint32_t e = Walk(start, name, true, access, handleAccess, found)) return e;
    // Unlike OpenKey, this gives a new handle even when an empty name leads back to a root, so the
    // result always needs closing.
    out = NewHandle(found, access);
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::SetValue(RegistryKey key, const char16_t* name, std::uint32_t type,
                                       const void* data, std::uint32_t size) {
    if (std::uint32_t e = Enter(RegistryOperation::SetValue, key, name, 0)) return e;
    std::uint32_t access = 0;
    Key* target = Resolve(key, &access);
    if (target == nullptr) return kErrorInvalidHandle;
    if (target->deleted_) return kErrorKeyDeleted;
    // Rights are those given when the handle was opened; protecting the key later does not take
    // them from it.
    if ((access & kKeySetValue) == 0) return kErrorAccessDenied;
    // Null data with size 0 passes and stores an empty value.
    if (data == nullptr && size != 0) return kErrorInvalidParameter;
    WideString valueName = name != nullptr ? WideString(name) : WideString();
    // The lookup inserts a missing value, so every check that can refuse the call has to come
    // before it.
    Value& value = target->values_[Upper(valueName)];
    if (value.name.empty()) value.name = valueName;  // an existing name keeps its case
    value.type = type;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    value.data.assign(bytes, bytes + size);
    Notify(RegistryChange::Kind::SetValue, target, value.name, type, value.data);
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::DeleteValue(RegistryKey key, const char16_t* name) {
    if (std::uint32_t e = Enter(RegistryOperation::DeleteValue, key, name, 0)) return e;
    std::uint32_t access = 0;
    Key* target = Resolve(key, &access);
    if (target == nullptr) return kErrorInvalidHandle;
    if (target->deleted_) return kErrorKeyDeleted;
    if ((access & kKeySetValue) == 0) return kErrorAccessDenied;
    auto it = target->values_.find(name != nullptr ? Upper(name, Length(name)) : WideString());
    if (it == target->values_.end()) return kErrorFileNotFound;
    // Copied because the erase destroys the stored name, which the observer still has to see.
    WideString stored = it->second.name;
    target->values_.erase(it);
    Notify(RegistryChange::Kind::DeleteValue, target, stored, kRegNone, {});
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::DeleteKey(RegistryKey parent, const char16_t* name) {
    if (std::uint32_t e = Enter(RegistryOperation::DeleteKey, parent, name, 0)) return e;
    if (name == nullptr) return kErrorInvalidParameter;
    std::uint32_t handleAccess = 0;
    Key* start = Resolve(parent, &handleAccess);
    if (start == nullptr) return kErrorInvalidHandle;
    Key* found = nullptr;
    // kKeyDelete lies outside KEY_READ, so Walk refuses a write-protected key here.
    if (std::uint32_t e = Walk(start, name, false, kKeyDelete, handleAccess, found)) return e;
    // A key without a parent is a root, reached by an empty name; roots cannot be deleted.
    if (found->parent_ == nullptr || !found->subkeys_.empty()) return kErrorAccessDenied;
    // Sent while the key is still linked, because its path is built through parent_.
    Notify(RegistryChange::Kind::DeleteKey, found, WideString(), kRegNone, {});
    // The parent's map may hold the last reference; without this one the erase could free the key
    // before the two writes below it.
    std::shared_ptr<Key> keepAlive = found->shared_from_this();
    found->parent_->subkeys_.erase(Upper(found->name_));
    found->parent_ = nullptr;
    // Handles still open on the key find this mark and answer kErrorKeyDeleted.
    found->deleted_ = true;
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::EnumKey(RegistryKey key, std::uint32_t index, char16_t* name,
                                      std::uint32_t capacity) {
    if (std::uint32_t e = Enter(RegistryOperation::EnumKey, key, nullptr, 0)) return e;
    std::uint32_t access = 0;
    Key* target = Resolve(key, &access);
    if (target == nullptr) return kErrorInvalidHandle;
    if (target->deleted_) return kErrorKeyDeleted;
    if ((access & kKeyEnumerateSubKeys) == 0) return kErrorAccessDenied;
    // Indexes are positions in the current order: deleting subkey 0 moves subkey 1 to 0, so a loop
    // that deletes as it goes must ask for the same index again.
    if (index >= target->subkeys_.size()) return kErrorNoMoreItems;
    auto it = target->subkeys_.begin();
    std::advance(it, index);
    const WideString& found = it->second->name_;
    // The terminator needs room too: a name of 3 units fits a capacity of 4 but not 3, and on
    // failure nothing is written.
    if (found.size() + 1 > capacity) return kErrorMoreData;
    std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(char16_t));
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::QuerySubkeyCount(RegistryKey key, std::uint32_t& count) {
    if (std::uint32_t e = Enter(RegistryOperation::QuerySubkeyCount, key, nullptr, 0)) return e;
    std::uint32_t access = 0;
    Key* target = Resolve(key, &access);
    if (target == nullptr) return kErrorInvalidHandle;
    if (target->deleted_) return kErrorKeyDeleted;
    if ((access & kKeyQueryValue) == 0) return kErrorAccessDenied;
    count = static_cast<std::uint32_t>(target->subkeys_.size());
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::CloseKey(RegistryKey key) {
    if (std::uint32_t e = Enter(RegistryOperation::CloseKey, key, nullptr, 0)) {
        handles_.erase(key);  // a close that fails still gives the handle up
        return e;
    }
    // Closing a root succeeds and changes nothing; closing any other handle twice answers
    // kErrorInvalidHandle the second time.
    if (roots_.count(key) != 0) return kErrorSuccess;
    return handles_.erase(key) != 0 ? kErrorSuccess : kErrorInvalidHandle;
}

std::uint32_t MemoryRegistry::ReadableKey(RegistryKey key, const Key*& target) {
    std::uint32_t access = 0;
    target = Resolve(key, &access);
    if (target == nullptr) return kErrorInvalidHandle;
    if (target->deleted_) return kErrorKeyDeleted;
    return (access & kKeyQueryValue) != 0 ? kErrorSuccess : kErrorAccessDenied;
}

std::uint32_t MemoryRegistry::QueryValue(RegistryKey key, const char16_t* name, std::uint32_t& type,
                                         std::vector<unsigned char>& data) {
    const Key* target = nullptr;
    if (std::uint32_t e = ReadableKey(key, target)) return e;
    const Value* value = target->FindValue(name != nullptr ? WideString(name) : WideString());
    if (value == nullptr) return kErrorFileNotFound;
    type = value->type;
    data = value->data;
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::EnumValue(RegistryKey key, std::uint32_t index, char16_t* name, std::uint32_t capacity,
                                 std::uint32_t& type,
                                        std::vector<unsigned char>& data) {
    const Key* target = nullptr;
    if (std::uint32_t e = ReadableKey(key, target)) return e;
    if (index >= target->values_.size()) return kErrorNoMoreItems;
    auto it = target->values_.begin();
    std::advance(it, index);
    if (it->second.name.size() + 1 > capacity) return kErrorMoreData;
    std::memcpy(name, it->second.name.c_str(), (it->second.name.size() + 1) * sizeof(char16_t));
    type = it->second.type;
    data = it->second.data;
    return kErrorSuccess;
}

std::uint32_t MemoryRegistry::QueryValueCount(RegistryKey key, std::uint32_t& count) {
    const Key* target = nullptr;
    if (std::uint32_t e = ReadableKey(key, target)) return e;
    count = static_cast<std::uint32_t>(target->values_.size());
    return kErrorSuccess;
}

const MemoryRegistry::Key* MemoryRegistry::Root(RegistryKey root) const {
    auto it = roots_.find(root);
    return it == roots_.end() ? nullptr : it->second.get();
}

const MemoryRegistry::Key* MemoryRegistry::Find(RegistryKey root, const WideString& path) const {
    const Key* key = Root(root);
    std::vector<WideString> levels;
    if (key == nullptr || !SplitRegistryPath(path.c_str(), levels)) return nullptr;
    for (const WideString& level : levels) {
        key = key->FindSubkey(level);
        if (key == nullptr) return nullptr;
    }
    return key;
}

bool MemoryRegistry::SetWriteProtected(RegistryKey root, const WideString& path,
                                       bool writeProtected) {
    // The cast is sound because the tree holds its keys as non-const objects; Find only adds the
    // const.
    Key* key = const_cast<Key*>(Find(root, path));
    if (key == nullptr) return false;
    key->writeProtected_ = writeProtected;
    return true;
}

}  // namespace platform
