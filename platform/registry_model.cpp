/*
 * Shows one set of stored keys as Windows or wine would present them to a 32-bit or 64-bit
 * program. A call on a key normally goes through Locate, which turns a handle and a name into a
 * logical root, path and view, and then through Resolve, which turns those into paths in the
 * stored registry, where the key is looked up or changed. SetCallerBits and OverrideClassesRoot
 * alter how later calls on predefined roots are located, while handles already given out keep the
 * location they were opened with.
 */
#include "platform/registry_model.h"

#include <cstring>

#include "platform/registry_names.h"

namespace platform {
namespace {

// Both bits together serve as a mask: Locate reads the requested view through it and NewHandle
// strips it from the stored rights.
constexpr std::uint32_t kViewFlags = kKeyWow64_64 | kKeyWow64_32;

bool Is(const WideString& level, const char16_t* word) {
    return NamesEqualIgnoringCase(level.c_str(), word);
}

// Works unit by unit, so the length never changes; SubkeyNames uses the result to spot names that
// differ only in case.
WideString Upper(const WideString& text) {
    WideString out = text;
    for (char16_t& unit : out) unit = UpperCaseUnit(unit);
    return out;
}

// "Registry Keys Affected by WOW64": the subkeys of ...\Software\Classes that
// have a copy per view on Windows 7 and later.
bool IsRedirectedClassesKey(const WideString& level) {
    for (const char16_t* key : {u"CLSID", u"Interface", u"DirectShow", u"Media Type", u"MediaFoundation"}) {
        if (Is(level, key)) return true;
    }
    return false;
}

// "Merged View of HKEY_CLASSES_ROOT": keys found in both classes whose
// immediate subkeys are merged one by one (those of the page's list that
// class registrations use).
bool IsMergedContainer(const WideString& level) {
    for (const char16_t* key : {u"CLSID", u"Interface", u"TypeLib", u"AppID"}) {
        if (Is(level, key)) return true;
    }
    return false;
}

// Takes its argument by value and puts two levels in front: {CLSID, X} becomes
// Software\Classes\CLSID\X, and an empty list gives the classes key itself.
std::vector<WideString> Classes(std::vector<WideString> below) {
    below.insert(below.begin(), {WideString(u"Software"), WideString(u"Classes")});
    return below;
}

// A range test, so it relies on the predefined handles being consecutive and on the model's own
// handles, counted up from 0x1000, staying outside that range.
bool IsPredefined(RegistryKey key) { return key >= kClassesRoot && key <= kDynData; }

}  // namespace

// An empty list gives an empty path, which MemoryRegistry takes as the root itself.
WideString JoinRegistryPath(const std::vector<WideString>& levels) {
    WideString path;
    for (const WideString& level : levels) {
        if (!path.empty()) path += u'\\';
        path += level;
    }
    return path;
}

// Any bitness other than 32 counts as 64. callerBits_ is initialised from systemBits_, so
// systemBits_ must stay declared before it in the class.
RegistryModel::RegistryModel(RegistryRules rules, unsigned systemBits)
    : rules_(rules), systemBits_(systemBits == 32 ? 32 : 64), callerBits_(systemBits_) {
    // Every system has the machine's classes; Windows gives every user a
    // classes hive too, wine's prefix has the key once something writes it.
    (void)CreateStored(kLocalMachine, Classes({}));
    // Under wine's rules an open of HKCU\Software\Classes therefore answers ERROR_FILE_NOT_FOUND
    // until the key is created.
    if (rules_ == RegistryRules::Windows) (void)CreateStored(kCurrentUser, Classes({}));
}

// The value is read only when a call starts at a predefined root without a view flag; a path below
// an open handle takes that handle's view.
void RegistryModel::SetCallerBits(unsigned bits) { callerBits_ = systemBits_ == 32 || bits == 32 ? 32 : 64; }

// Predefined roots are not in the map, so they give null here. The pointer stays valid until that
// handle is closed.
const RegistryModel::Handle* RegistryModel::FindHandle(RegistryKey key) const {
    auto it = handles_.find(key);
    return it == handles_.end() ? nullptr : &it->second;
}

// Maps a logical path to where the view stores it. In the 32-bit view of a 64-bit system,
// HKLM\Software\Foo becomes Software\Wow6432Node\Foo and Software\Classes\CLSID\X becomes
// Software\Classes\Wow6432Node\CLSID\X, while Software\Classes\TypeLib stays as it is.
std::vector<WideString> RegistryModel::Redirect(RegistryKey root, const std::vector<WideString>& levels,
                                                unsigned viewBits) const {
    // The size test also guards levels[1] below: Software alone has no second level and is the
    // same key in both views.
    if (systemBits_ == 32 || viewBits == 64 || levels.size() < 2 || !Is(levels[0], u"Software")) return levels;
    std::vector<WideString> out = levels;
    const bool classes = Is(levels[1], u"Classes");
    if (classes && levels.size() >= 3 && IsRedirectedClassesKey(levels[2])) {
        // The user's classes have one view under wine.
        if (root == kLocalMachine || (root == kCurrentUser && rules_ == RegistryRules::Windows)) {
            out.insert(out.begin() + 2, WideString(u"Wow6432Node"));
        }
    } else if (root == kLocalMachine && !classes && !Is(levels[1], u"Wow6432Node")) {
        // A path that already names Wow6432Node was left out by the condition, or the node would
        // be inserted twice. HKCU\Software outside the classes is not redirected at all.
        out.insert(out.begin() + 1, WideString(u"Wow6432Node"));
    }
    return out;
}

// Works out a location without asking whether the key exists; callers check that after Resolve.
// `out` is written only on success, but `handleAccess` may already be set when a later check of
// the name fails.
std::uint32_t RegistryModel::Locate(RegistryKey parent, const char16_t* name, std::uint32_t access,
                                    Location& out, std::uint32_t* handleAccess) const {
    const std::uint32_t view = access & kViewFlags;
    if (view == kViewFlags) return kErrorInvalidParameter;
    // 0 means that the call named no view, so the caller's or the parent handle's view applies.
    const unsigned flagBits = view == kKeyWow64_32 ? 32 : view == kKeyWow64_64 ? 64 : 0;
    Location base;
    if (IsPredefined(parent)) {
        // A predefined root has no handle entry that could limit its rights, so every later right
        // check passes for it.
        if (handleAccess != nullptr) *handleAccess = kKeyAllAccess;
        base.viewBits = flagBits != 0 ? flagBits : callerBits_;
        // Under wine's rules an explicit view flag bypasses the override and falls through to the
        // machine's classes in the next branch.
        if (parent == kClassesRoot && classesOverridden_ && !(rules_ == RegistryRules::Wine && flagBits != 0)) {
            // RegOverridePredefKey: below the key it names, in this open's view.
            base.root = classesOverride_.root;
            // Only the root and levels are copied; the view of the overriding handle is dropped in
            // favour of the one chosen above.
            base.levels = classesOverride_.levels;
        } else if (parent == kClassesRoot && (rules_ == RegistryRules::Wine || classesOverridden_)) {
            // Wine's classes root is the machine's classes.
            base.root = kLocalMachine;
            // Because of this branch no location under wine's rules keeps HKEY_CLASSES_ROOT as its
            // root, so the merged part of Resolve runs only under Windows' rules.
            base.levels = Classes({});
        } else {
            base.root = parent;
        }
    } else {
        const Handle* handle = FindHandle(parent);
        if (handle == nullptr) return kErrorInvalidHandle;
        if (handleAccess != nullptr) *handleAccess = handle->access;
        base = handle->location;
        if (flagBits != 0) base.viewBits = flagBits;
    }
    // Comes after both branches so that neither a 64-bit flag nor an inherited view survives on a
    // 32-bit system.
    if (systemBits_ == 32) base.viewBits = 32;
    std::vector<WideString> levels;
    if (!SplitRegistryPath(name, levels)) return kErrorBadPathname;
    for (const WideString& level : levels) {
        // A level of 256 units passes and one of 257 fails.
        if (level.size() > 256) return kErrorInvalidParameter;
    }
    base.levels.insert(base.levels.end(), levels.begin(), levels.end());
    out = base;
    return kErrorSuccess;
}

// Must run again for each call, because the result depends on which keys the user's classes hold
// at that moment.
RegistryModel::Stored RegistryModel::Resolve(const Location& location) const {
    Stored stored;
    if (location.root != kClassesRoot) {
        stored.root = location.root;
        stored.machine = Redirect(location.root, location.levels, location.viewBits);
        return stored;
    }
    // The merged view ("Merged View of HKEY_CLASSES_ROOT").
    stored.root = kLocalMachine;
    // Each hive is redirected on its own, with the classes prefix added first, since Redirect
    // expects paths from the hive's root.
    stored.user = Redirect(kCurrentUser, Classes(location.levels), location.viewBits);
    stored.machine = Redirect(kLocalMachine, Classes(location.levels), location.viewBits);
    // The depth at which one hive takes over a whole key. For .txt\shell it is 1, so .txt decides;
    // for CLSID\X\InprocServer32 it is 2, so CLSID\X decides. Shorter paths, the root itself and
    // CLSID alone, are containers that list both hives.
    const std::size_t ownerDepth = !location.levels.empty() && IsMergedContainer(location.levels[0]) ? 2 : 1;
    if (location.levels.size() < ownerDepth) {
        stored.merged = true;
        return stored;
    }
    const std::vector<WideString> owner(location.levels.begin(), location.levels.begin() + ownerDepth);
    // The owner key is tested, not the full path. If the user has CLSID\X but no InprocServer32
    // below it, the machine's CLSID\X\InprocServer32 stays hidden.
    stored.userOwns = FindStored(kCurrentUser, Redirect(kCurrentUser, Classes(owner), location.viewBits)) != nullptr;
    return stored;
}

// The key belongs to physical_, so the pointer must not be kept across a change that could delete
// it.
const MemoryRegistry::Key* RegistryModel::FindStored(RegistryKey root, const std::vector<WideString>& path) const {
    return physical_.Find(root, JoinRegistryPath(path));
}

// A container exists if either hive has it; any other key is looked for only in the hive that owns
// it.
bool RegistryModel::Exists(const Stored& stored) const {
    if (stored.merged) {
        return FindStored(kCurrentUser, stored.user) != nullptr || FindStored(kLocalMachine, stored.machine) != nullptr;
    }
    if (stored.userOwns) return FindStored(kCurrentUser, stored.user) != nullptr;
    return FindStored(stored.root, stored.machine) != nullptr;
}

// Sets `root` and `path` even when the result is null. ChangeValues needs them to open the same
// key for writing, as the returned pointer is const.
const MemoryRegistry::Key* RegistryModel::ValueKey(const Stored& stored, RegistryKey& root,
                                                   std::vector<WideString>& path) const {
    // "HKEY_CLASSES_ROOT Key": a value goes to the user's key where it exists.
    if (stored.userOwns || (stored.merged && FindStored(kCurrentUser, stored.user) != nullptr)) {
        root = kCurrentUser;
        path = stored.user;
    } else {
        root = stored.root;
        path = stored.machine;
    }
    return FindStored(root, path);
}

// A missing key adds no names, so a handle whose key is gone lists as empty.
std::vector<WideString> RegistryModel::SubkeyNames(const Stored& stored) const {
    std::map<WideString, WideString> names;  // by upper-case name: the order the registry lists them in
    auto add = [&](RegistryKey root, const std::vector<WideString>& path) {
        const MemoryRegistry::Key* key = FindStored(root, path);
        if (key == nullptr) return;
        // emplace keeps an entry that is already there. With Foo in the user's classes and FOO and
        // Bar in the machine's, the result is Bar, Foo.
        for (const MemoryRegistry::Key* sub : key->Subkeys()) names.emplace(Upper(sub->Name()), sub->Name());
    };
    if (stored.merged) {
        add(kCurrentUser, stored.user);  // the user's spelling first
        add(kLocalMachine, stored.machine);
    } else if (stored.userOwns) {
        add(kCurrentUser, stored.user);
    } else {
        add(stored.root, stored.machine);
    }
    std::vector<WideString> out;
    for (const auto& entry : names) out.push_back(entry.second);
    return out;
}

// The physical handle is closed at once, since the model's handles refer to paths and need no
// stored key held open.
std::uint32_t RegistryModel::CreateStored(RegistryKey root, const std::vector<WideString>& path) {
    RegistryKey created = kNoKey;
    const std::uint32_t error = physical_.CreateKey(root, JoinRegistryPath(path).c_str(), kKeyAllAccess, created);
    if (error == kErrorSuccess) (void)physical_.CloseKey(created);
    return error;
}

// Numbers go up by 4 and are not reused, so a closed handle cannot come to mean another key. The
// view flags are dropped because the location already carries the view.
RegistryKey RegistryModel::NewHandle(const Location& location, std::uint32_t access) {
    const RegistryKey handle = nextHandle_;
    nextHandle_ += 4;
    handles_[handle] = Handle{location, access & ~kViewFlags};
    return handle;
}

std::uint32_t RegistryModel::OpenKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                                     RegistryKey& out) {
    // An unnamed open of a predefined root gives back the root without a new handle. An overridden
    // HKEY_CLASSES_ROOT is excepted, as the result must be fixed to the key it stands for now.
    if (IsPredefined(parent) && (name == nullptr || name[0] == 0) &&
        !(parent == kClassesRoot && classesOverridden_)) {
        out = parent;
        return kErrorSuccess;
    }
    Location location;
    if (std::uint32_t e = Locate(parent, name, access, location, nullptr)) return e;
    const Stored stored = Resolve(location);
    // HKEY_CLASSES_ROOT itself is a view and opens even if neither hive stores a classes key.
    if (!(location.root == kClassesRoot && location.levels.empty()) && !Exists(stored)) return kErrorFileNotFound;
    out = NewHandle(location, access);
    return kErrorSuccess;
}

std::uint32_t RegistryModel::CreateKey(RegistryKey parent, const char16_t* name, std::uint32_t access,
                                       RegistryKey& out) {
    Location location;
    std::uint32_t handleAccess = 0;
    if (std::uint32_t e = Locate(parent, name, access, location, &handleAccess)) return e;
    const Stored stored = Resolve(location);
    if (!(location.root == kClassesRoot && location.levels.empty()) && !Exists(stored)) {
        // The parent's right matters only when a key is really added; for an existing key this
        // call acts as an open.
        if (rules_ == RegistryRules::Windows && (handleAccess & kKeyCreateSubKey) == 0) return kErrorAccessDenied;
        // "HKEY_CLASSES_ROOT Key": a key written below HKEY_CLASSES_ROOT goes to
        // the machine's classes.
        if (std::uint32_t e = CreateStored(stored.root, stored.machine)) return e;
    }
    out = NewHandle(location, access);
    return kErrorSuccess;
}

// Passing no name and no flags to Locate yields the handle's own key in its own view. A bad handle
// is reported before a missing right.
std::uint32_t RegistryModel::ValueTarget(RegistryKey key, std::uint32_t right, RegistryKey& root,
                                         std::vector<WideString>& path, const MemoryRegistry::Key*& stored) const {
    Location location;
    std::uint32_t access = 0;
    if (std::uint32_t e = Locate(key, nullptr, 0, location, &access)) return e;
    if ((access & right) == 0) return kErrorAccessDenied;
    stored = ValueKey(Resolve(location), root, path);
    // The handle may outlive its key. If the key is created again at the same path, the handle
    // works again.
    return stored != nullptr ? kErrorSuccess : kErrorKeyDeleted;
}

// Opens the stored key for the length of one change and hands `change` that physical handle, not
// the caller's. The caller's right is checked first, since the physical open asks for full access;
// a write-protected stored key still fails at that open.
template <class Change>
std::uint32_t RegistryModel::ChangeValues(RegistryKey key, Change change) {
    RegistryKey root = kNoKey;
    std::vector<WideString> path;
    const MemoryRegistry::Key* found = nullptr;
    if (std::uint32_t e = ValueTarget(key, kKeySetValue, root, path, found)) return e;
    RegistryKey stored = kNoKey;
    if (std::uint32_t e = physical_.OpenKey(root, JoinRegistryPath(path).c_str(), kKeyAllAccess, stored)) return e;
    const std::uint32_t error = change(stored);
    (void)physical_.CloseKey(stored);
    // The result is held until the physical handle is closed, so a failed change leaves none open.
    return error;
}

std::uint32_t RegistryModel::SetValue(RegistryKey key, const char16_t* name, std::uint32_t type, const void* data,
                                      std::uint32_t size) {
    return ChangeValues(key, [&](RegistryKey stored) { return physical_.SetValue(stored, name, type, data, size); });
}

std::uint32_t RegistryModel::DeleteValue(RegistryKey key, const char16_t* name) {
    return ChangeValues(key, [&](RegistryKey stored) { return physical_.DeleteValue(stored, name); });
}

std::uint32_t RegistryModel::QueryValue(RegistryKey key, const char16_t* name, std::uint32_t& type,
                                        std::vector<unsigned char>& data) {
    RegistryKey root = kNoKey;
    std::vector<WideString> path;
    const MemoryRegistry::Key* stored = nullptr;
    if (std::uint32_t e = ValueTarget(key, kKeyQueryValue, root, path, stored)) return e;
    // A null name means the default value, which is stored under the empty name.
    const MemoryRegistry::Value* value = stored->FindValue(name != nullptr ? WideString(name) : WideString());
    if (value == nullptr) return kErrorFileNotFound;
    type = value->type;
    data = value->data;
    return kErrorSuccess;
}

std::uint32_t RegistryModel::EnumValue(RegistryKey key, std::uint32_t index, char16_t* name, std::uint32_t capacity,
                                 std::uint32_t& type,
                                       std::vector<unsigned char>& data) {
    RegistryKey root = kNoKey;
    std::vector<WideString> path;
    const MemoryRegistry::Key* stored = nullptr;
    if (std::uint32_t e = ValueTarget(key, kKeyQueryValue, root, path, stored)) return e;
    const std::vector<const MemoryRegistry::Value*> values = stored->Values();
    // Indexes count from 0, so with three values index 3 ends the enumeration.
    if (index >= values.size()) return kErrorNoMoreItems;
    // The capacity counts units including the terminator: a name of 4 units needs 5. On failure
    // the name, type and data are left untouched.
    if (values[index]->name.size() + 1 > capacity) return kErrorMoreData;
    std::memcpy(name, values[index]->name.c_str(), (values[index]->name.size() + 1) * sizeof(char16_t));
    type = values[index]->type;
    data = values[index]->data;
    return kErrorSuccess;
}

std::uint32_t RegistryModel::QueryValueCount(RegistryKey key, std::uint32_t& count) {
    RegistryKey root = kNoKey;
    std::vector<WideString> path;
    const MemoryRegistry::Key* stored = nullptr;
    if (std::uint32_t e = ValueTarget(key, kKeyQueryValue, root, path, stored)) return e;
    count = static_cast<std::uint32_t>(stored->Values().size());
    return kErrorSuccess;
}

std::uint32_t RegistryModel::DeleteKey(RegistryKey parent, const char16_t* name) {
    // Other calls take a null name as the key itself; a delete must be given one.
    if (name == nullptr) return kErrorInvalidParameter;
    Location location;
    if (std::uint32_t e = Locate(parent, name, 0, location, nullptr)) return e;
    const Stored stored = Resolve(location);
    RegistryKey root = stored.root;
    std::vector<WideString> path = stored.machine;
    // Makes the same choice as ValueKey. Once the user's copy is deleted, the machine's key of
    // that name shows through, and a second delete would take that one.
    if (stored.userOwns || (stored.merged && FindStored(kCurrentUser, stored.user) != nullptr)) {
        root = kCurrentUser;
        path = stored.user;
    }
    // An empty path is a predefined root; stopping here also keeps path.back() below from reading
    // an empty vector.
    if (path.empty()) return kErrorAccessDenied;
    if (FindStored(root, path) == nullptr) return kErrorFileNotFound;
    // The classes keys themselves stay: on Windows the user's is a hive's link.
    if (path.size() == 2 && Is(path[0], u"Software") && Is(path[1], u"Classes") &&
        rules_ == RegistryRules::Windows) {
        return kErrorAccessDenied;
    }
    // MemoryRegistry deletes by parent and name, so Software\Classes\Foo is split into
    // Software\Classes, which is opened, and Foo. It refuses while the key has subkeys.
    const WideString leaf = path.back();
    path.pop_back();
    RegistryKey above = kNoKey;
    if (std::uint32_t e = physical_.OpenKey(root, JoinRegistryPath(path).c_str(), kKeyAllAccess, above)) return e;
    const std::uint32_t error = physical_.DeleteKey(above, leaf.c_str());
    (void)physical_.CloseKey(above);
    return error;
}

std::uint32_t RegistryModel::EnumKey(RegistryKey key, std::uint32_t index, char16_t* name,
                                     std::uint32_t capacity) {
    Location location;
    std::uint32_t access = 0;
    if (std::uint32_t e = Locate(key, nullptr, 0, location, &access)) return e;
    if ((access & kKeyEnumerateSubKeys) == 0) return kErrorAccessDenied;
    // The list is built anew on each call, so deleting a subkey during an enumeration shifts the
    // later indexes down by one.
    const std::vector<WideString> names = SubkeyNames(Resolve(location));
    if (index >= names.size()) return kErrorNoMoreItems;
    const WideString& found = names[index];
    if (found.size() + 1 > capacity) return kErrorMoreData;
    std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(char16_t));
    return kErrorSuccess;
}

std::uint32_t RegistryModel::QuerySubkeyCount(RegistryKey key, std::uint32_t& count) {
    Location location;
    std::uint32_t access = 0;
    if (std::uint32_t e = Locate(key, nullptr, 0, location, &access)) return e;
    // Counting asks for the query right, while EnumKey asks for the enumerate right; a handle may
    // have one without the other.
    if ((access & kKeyQueryValue) == 0) return kErrorAccessDenied;
    // A name present in both hives of a merged container counts once, so the count agrees with
    // what EnumKey lists.
    count = static_cast<std::uint32_t>(SubkeyNames(Resolve(location)).size());
    return kErrorSuccess;
}

// Predefined roots may be closed any number of times without effect; a second close of an ordinary
// handle answers ERROR_INVALID_HANDLE.
std::uint32_t RegistryModel::CloseKey(RegistryKey key) {
    if (IsPredefined(key)) return kErrorSuccess;
    return handles_.erase(key) != 0 ? kErrorSuccess : kErrorInvalidHandle;
}

std::uint32_t RegistryModel::OverrideClassesRoot(RegistryKey key) {
    if (key == kNoKey) {
        // The old location stays in classesOverride_, which is read only while this flag is set.
        classesOverridden_ = false;
        return kErrorSuccess;
    }
    // RegOverridePredefKey: "It cannot be one of the predefined keys."
    const Handle* handle = FindHandle(key);
    // Predefined roots also end up here, since FindHandle does not know them.
    if (handle == nullptr) return kErrorInvalidHandle;
    // The system keeps its own reference: the key stays mapped after the
    // caller closes its handle.
    classesOverride_ = handle->location;
    classesOverridden_ = true;
    return kErrorSuccess;
}

}  // namespace platform
