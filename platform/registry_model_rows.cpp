/*
 * Turns installer rows and type library facts into calls on a RegistryModel, takes them back out,
 * and resolves a COM name against what the model then holds. The public functions first pick a
 * root key and a path prefix, through RowBase or TypeLibraryBase, so that writing and removing
 * land in the same place. The 32-bit or 64-bit view travels as a flag ORed into the access mask.
 * Handles live in scoped ModelKey objects, so an early return closes them. Errors are plain
 * registry codes, zero meaning success, and a failure part way leaves earlier writes in place.
 */
#include "platform/registry_model_rows.h"

#include <cstring>

#include "platform/registry_names.h"

namespace platform {
namespace {

// Closes a model handle when it goes.
class ModelKey {
public:
    // Holds a reference, so the model must outlive this object.
    explicit ModelKey(RegistryModel& model) : model_(model) {}
    ~ModelKey() {
        if (key_ != kNoKey) (void)model_.CloseKey(key_);
    }
    // Not copyable, because two owners of one handle would close it twice.
    ModelKey(const ModelKey&) = delete;
    ModelKey& operator=(const ModelKey&) = delete;
    // Gives the slot that OpenKey or CreateKey fills. A handle already held is closed and the slot
    // reset first, so a failed call after that leaves nothing stale for the destructor to close.
    RegistryKey& Put() {
        if (key_ != kNoKey) (void)model_.CloseKey(key_);
        key_ = kNoKey;
        return key_;
    }
    // Lends the handle; ownership stays here, so callers must not close it.
    RegistryKey Get() const { return key_; }

private:
    RegistryModel& model_;
    RegistryKey key_ = kNoKey;
};

// The size is in bytes and counts the terminating zero: "ab" is stored as (2 + 1) * 2 = 6 bytes. A
// null `name` addresses the key's default value.
std::uint32_t SetText(RegistryModel& model, RegistryKey key, const char16_t* name, const WideString& text,
                      std::uint32_t type = kRegSz) {
    return model.SetValue(key, name, type, text.c_str(), static_cast<std::uint32_t>((text.size() + 1) * 2));
}

// Creates `path` below `root` (in the view of `view`) and sets its default value.
std::uint32_t WriteDefault(RegistryModel& model, RegistryKey root, const WideString& path, std::uint32_t view,
                           const WideString& text) {
    ModelKey key(model);
    if (std::uint32_t e = model.CreateKey(root, path.c_str(), kKeyAllAccess | view, key.Put())) return e;
    return SetText(model, key.Get(), nullptr, text);
}

// Reads stored bytes as UTF-16 text. An odd last byte is dropped by the division, and trailing
// zeros are trimmed, since stored text may carry one terminator, several or none: the 6 bytes that
// SetText writes for "ab" come back as 2 units.
WideString TextOf(const std::vector<unsigned char>& data) {
    WideString text(data.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(&text[0], data.data(), text.size() * 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

// The default value of `path` below `root` as text; false when there is none.
bool ReadDefault(RegistryModel& model, RegistryKey root, const WideString& path, std::uint32_t view,
                 WideString& text) {
    ModelKey key(model);
    // `text` is assigned only after every check has passed, so on false the caller's string keeps
    // what it had.
    if (model.OpenKey(root, path.c_str(), kKeyRead | view, key.Put()) != kErrorSuccess) return false;
    std::uint32_t type = 0;
    std::vector<unsigned char> data;
    if (model.QueryValue(key.Get(), nullptr, type, data) != kErrorSuccess) return false;
    if (type != kRegSz && type != kRegExpandSz) return false;
    text = TextOf(data);
    return true;
}

// Deletes `name` below `parent` with everything under it.
std::uint32_t DeleteTree(RegistryModel& model, RegistryKey parent, const WideString& name) {
    {
        // The inner scope closes this key's handle before the key itself is deleted through
        // `parent`.
        ModelKey key(model);
        if (std::uint32_t e = model.OpenKey(parent, name.c_str(), kKeyAllAccess, key.Put())) return e;
        char16_t sub[260];
        // The index stays 0 because each pass removes the subkey found there and the next one
        // moves into its place. Returning on a failed delete is what keeps the loop from meeting
        // the same subkey forever.
        while (model.EnumKey(key.Get(), 0, sub, 260) == kErrorSuccess) {
            if (std::uint32_t e = DeleteTree(model, key.Get(), sub)) return e;
        }
    }
    return model.DeleteKey(parent, name.c_str());
}

// Whether `path` below `parent` exists with neither values nor subkeys.
bool IsEmptyKey(RegistryModel& model, RegistryKey parent, const WideString& path) {
    ModelKey key(model);
    if (model.OpenKey(parent, path.c_str(), kKeyRead, key.Put()) != kErrorSuccess) return false;
    // Both start at 1, so a count that was never filled in reads as "not empty" and the key is
    // kept.
    std::uint32_t subkeys = 1, values = 1;
    return model.QuerySubkeyCount(key.Get(), subkeys) == kErrorSuccess &&
           model.QueryValueCount(key.Get(), values) == kErrorSuccess && subkeys == 0 && values == 0;
}

// Any width other than 32 selects the 64-bit view.
std::uint32_t ViewFlag(unsigned bits) { return bits == 32 ? kKeyWow64_32 : kKeyWow64_64; }

// Where a row's root puts its key: the hive and the levels above the key.
void RowBase(const RegistryModel& model, int root, InstallContext context, RegistryKey& hive, WideString& prefix) {
    // A non-empty prefix ends with a separator, so callers append the row's key directly. Only
    // roots -1 and 0 depend on the context; 1 and 2 name their hive outright.
    const bool perUser = context == InstallContext::PerUser;
    switch (root) {
        case -1:
            hive = perUser ? kCurrentUser : kLocalMachine;
            prefix.clear();
            break;
        case 0:
            // Wine's msiexec writes a per-user install's HKCR rows to the machine.
            hive = perUser && model.Rules() == RegistryRules::Windows ? kCurrentUser : kLocalMachine;
            prefix = u"Software\\Classes\\";
            break;
        case 1:
            hive = kCurrentUser;
            prefix.clear();
            break;
        default:
            hive = kLocalMachine;
            prefix.clear();
            break;
    }
}

// An empty value with an ordinary name is not key-only: it is written as an empty string. Likewise
// "+", "-" and "*" are ordinary value names once the row has a value.
bool IsKeyOnly(const InstallerRegistryRow& row) {
    return row.value.empty() && (row.name.empty() || row.name == u"+" || row.name == u"-" || row.name == u"*");
}

// The value of one hex digit in either case, or -1 for any other unit, which the caller tests
// before combining two digits.
int HexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
    return -1;
}

// The Registry table's value notation, as type and bytes.
bool ParseRowValue(const WideString& value, std::uint32_t& type, std::vector<unsigned char>& data) {
    // Stores the text with its terminating zero, as SetText does, and returns true so that the
    // branches below can return its result directly.
    auto text = [&](const WideString& t, std::uint32_t kind) {
        type = kind;
        data.resize((t.size() + 1) * 2);
        std::memcpy(data.data(), t.c_str(), data.size());
        return true;
    };
    // The order of these tests matters: the two-character prefixes must be ruled out before a lone
    // "#" is taken as a number. "##a" becomes the text "#a", and "#%p" the expandable text "p".
    if (value.size() < 1 || value[0] != u'#') return text(value, kRegSz);
    if (value.size() >= 2 && value[1] == u'#') return text(value.substr(1), kRegSz);
    if (value.size() >= 2 && value[1] == u'%') return text(value.substr(2), kRegExpandSz);
    if (value.size() >= 2 && (value[1] == u'x' || value[1] == u'X')) {
        const WideString hex = value.substr(2);
        // Two digits make one byte, so an odd count is refused. "#x1F" gives 1 * 16 + 15 = 31, and
        // "#x" alone gives an empty binary value.
        if (hex.size() % 2 != 0) return false;
        type = kRegBinary;
        data.clear();
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
            if (high < 0 || low < 0) return false;
            data.push_back(static_cast<unsigned char>(high * 16 + low));
        }
        return true;
    }
    std::size_t i = 1;
    const bool negative = i < value.size() && value[i] == u'-';
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) ++i;
    // "#", "#-" and "#+" have no digits and are refused rather than read as zero.
    if (i == value.size()) return false;
    std::uint32_t number = 0;
    for (; i < value.size(); ++i) {
        if (value[i] < u'0' || value[i] > u'9') return false;
        // Unsigned arithmetic, so a number beyond 32 bits wraps around instead of failing.
        number = number * 10 + static_cast<std::uint32_t>(value[i] - u'0');
    }
    // Negation wraps to two's complement: "#-1" is parsed as 1 and becomes 0xFFFFFFFF.
    if (negative) number = 0u - number;
    type = kRegDword;
    data.resize(4);
    // Lowest byte first, whatever the host's byte order: 258 is stored as 2, 1, 0, 0.
    for (int b = 0; b < 4; ++b) data[b] = static_cast<unsigned char>(number >> (8 * b));
    return true;
}

}  // namespace

std::uint32_t ApplyInstallerRow(RegistryModel& model, const InstallerRegistryRow& row, unsigned componentBits,
                                InstallContext context) {
    RegistryKey hive = kNoKey;
    WideString prefix;
    RowBase(model, row.root, context, hive, prefix);
    std::uint32_t type = kRegNone;
    std::vector<unsigned char> data;
    const bool keyOnly = IsKeyOnly(row);
    // Parsing comes before CreateKey, so an invalid value does not leave a new, empty key behind.
    if (!keyOnly && !ParseRowValue(row.value, type, data)) return kErrorInvalidData;
    ModelKey key(model);
    const WideString path = prefix + row.key;
    if (std::uint32_t e = model.CreateKey(hive, path.c_str(), kKeyAllAccess | ViewFlag(componentBits), key.Put())) {
        return e;
    }
    if (keyOnly) return kErrorSuccess;
    // An empty name is passed as null to address the default value. `data` already holds the
    // terminator for text, so its size is passed on as it is.
    return model.SetValue(key.Get(), row.name.empty() ? nullptr : row.name.c_str(), type, data.data(),
                          static_cast<std::uint32_t>(data.size()));
}

std::uint32_t RemoveInstallerRow(RegistryModel& model, const InstallerRegistryRow& row, unsigned componentBits,
                                 InstallContext context) {
    RegistryKey hive = kNoKey;
    WideString prefix;
    RowBase(model, row.root, context, hive, prefix);
    const std::uint32_t view = ViewFlag(componentBits);
    std::vector<WideString> levels;
    WideString level;
    // The appended separator flushes the last level, and empty levels are skipped. For root 0 and
    // the key ".abc\shell" the levels are Software, Classes, .abc and shell.
    for (char16_t unit : prefix + row.key + u'\\') {
        if (unit != u'\\') {
            level += unit;
        } else if (!level.empty()) {
            levels.push_back(level);
            level.clear();
        }
    }
    if (levels.empty()) return kErrorSuccess;
    if (!IsKeyOnly(row)) {
        ModelKey key(model);
        // When the key cannot be opened there is no value to take out, and the removal ends here
        // without looking at the levels above.
        if (model.OpenKey(hive, JoinRegistryPath(levels).c_str(), kKeyAllAccess | view, key.Put()) != kErrorSuccess) {
            return kErrorSuccess;
        }
        const std::uint32_t e = model.DeleteValue(key.Get(), row.name.empty() ? nullptr : row.name.c_str());
        // A value that is already gone is no error, and the pruning below still runs.
        if (e != kErrorSuccess && e != kErrorFileNotFound) return e;
    }
    // Empty keys go, up to (not including) the classes key or the hive's own subkey.
    const std::size_t keep = prefix.empty() ? 1 : 2;
    for (std::size_t depth = levels.size(); depth > keep; --depth) {
        // A key is deleted through its parent, so the first depth - 1 levels are opened and the
        // last one is named relative to them.
        const std::vector<WideString> above(levels.begin(), levels.begin() + depth - 1);
        ModelKey parent(model);
        if (model.OpenKey(hive, JoinRegistryPath(above).c_str(), kKeyAllAccess | view, parent.Put()) !=
            kErrorSuccess) {
            break;
        }
        // The first key still in use ends the walk, since the keys above it then have a subkey and
        // cannot be empty.
        if (!IsEmptyKey(model, parent.Get(), levels[depth - 1])) break;
        if (std::uint32_t e = model.DeleteKey(parent.Get(), levels[depth - 1].c_str())) return e;
    }
    return kErrorSuccess;
}

namespace {

// Registration and removal both take their base from here, so they must be called with the same
// `forUser` to meet at the same keys. The prefix is empty or ends with a separator.
void TypeLibraryBase(const RegistryModel& model, bool forUser, RegistryKey& root, WideString& prefix) {
    // RegisterTypeLibForUser: "registered for use only by the calling user
    // identity"; wine's registers for the machine (a counted deviation).
    if (forUser && model.Rules() == RegistryRules::Windows) {
        root = kCurrentUser;
        prefix = u"Software\\Classes\\";
    } else {
        root = kClassesRoot;
        prefix.clear();
    }
}

// The result is a list of access flags to repeat the Interface work with. 0 adds no flag and so
// leaves the caller's own view; a 32-bit system gets that single pass whichever choice was made.
std::vector<std::uint32_t> InterfaceViews(const RegistryModel& model, TypeLibraryViews views) {
    if (views == TypeLibraryViews::CallerView || model.SystemBits() == 32) return {0};
    return {kKeyWow64_32, kKeyWow64_64};
}

}  // namespace

std::uint32_t ModelRegisterTypeLib(RegistryModel& model, const TypeLibraryFacts& facts, const WideString& path,
                                   const WideString& helpDirectory, unsigned libraryBits, bool forUser,
                                   TypeLibraryViews views) {
    RegistryKey root = kNoKey;
    WideString prefix;
    TypeLibraryBase(model, forUser, root, prefix);
    const WideString version = prefix + u"TypeLib\\" + facts.libid + u"\\" + facts.version;
    // Any width other than 64 is filed under win32; ModelUnRegisterTypeLib uses the same test to
    // find the entry again.
    const WideString platformName = libraryBits == 64 ? u"win64" : u"win32";
    if (std::uint32_t e = WriteDefault(model, root, version, 0, facts.name)) return e;
    if (std::uint32_t e = WriteDefault(model, root, version + u"\\FLAGS", 0, facts.flags)) return e;
    if (std::uint32_t e = WriteDefault(model, root, version + u"\\HELPDIR", 0, helpDirectory)) return e;
    if (std::uint32_t e = WriteDefault(model, root, version + u"\\" + facts.lcid + u"\\" + platformName, 0, path)) {
        return e;
    }
    // The TypeLib keys above were written once without a view flag; just the Interface keys are
    // repeated per view.
    for (std::uint32_t view : InterfaceViews(model, views)) {
        for (const TypeLibraryFacts::Interface& item : facts.interfaces) {
            const WideString key = prefix + u"Interface\\" + item.iid;
            if (std::uint32_t e = WriteDefault(model, root, key, view, item.name)) return e;
            if (std::uint32_t e = WriteDefault(model, root, key + u"\\ProxyStubClsid", view, item.proxyStub)) return e;
            if (std::uint32_t e = WriteDefault(model, root, key + u"\\ProxyStubClsid32", view, item.proxyStub)) {
                return e;
            }
            // Opened here rather than through WriteDefault, because this key takes two values and
            // WriteDefault closes its handle after one.
            ModelKey typeLib(model);
            if (std::uint32_t e =
                    model.CreateKey(root, (key + u"\\TypeLib").c_str(), kKeyAllAccess | view, typeLib.Put())) {
                return e;
            }
            if (std::uint32_t e = SetText(model, typeLib.Get(), nullptr, facts.libid)) return e;
            if (std::uint32_t e = SetText(model, typeLib.Get(), u"Version", facts.version)) return e;
        }
    }
    return kErrorSuccess;
}

std::uint32_t ModelUnRegisterTypeLib(RegistryModel& model, const TypeLibraryFacts& facts, unsigned libraryBits,
                                     bool forUser, TypeLibraryViews views) {
    RegistryKey root = kNoKey;
    WideString prefix;
    TypeLibraryBase(model, forUser, root, prefix);
    const WideString library = prefix + u"TypeLib\\" + facts.libid;
    const WideString version = library + u"\\" + facts.version;
    const WideString locale = version + u"\\" + facts.lcid;
    const WideString platformName = libraryBits == 64 ? u"win64" : u"win32";
    {
        // Proves that this locale and platform are registered before anything is deleted;
        // otherwise the open error is returned and the registry is untouched. The handle is closed
        // at the end of the block, ahead of the deletions.
        ModelKey entry(model);
        if (std::uint32_t e = model.OpenKey(root, (locale + u"\\" + platformName).c_str(), kKeyRead, entry.Put())) {
            return e;
        }
    }
    for (std::uint32_t view : InterfaceViews(model, views)) {
        for (const TypeLibraryFacts::Interface& item : facts.interfaces) {
            WideString named;
            const WideString key = prefix + u"Interface\\" + item.iid;
            // An interface is removed only while its TypeLib value still names this library. One
            // with no such value, or since registered by another library, is left alone.
            if (!ReadDefault(model, root, key + u"\\TypeLib", view, named) ||
                !NamesEqualIgnoringCase(named.c_str(), facts.libid.c_str())) {
                continue;
            }
            ModelKey interfaces(model);
            if (model.OpenKey(root, (prefix + u"Interface").c_str(), kKeyAllAccess | view, interfaces.Put()) ==
                kErrorSuccess) {
                (void)DeleteTree(model, interfaces.Get(), item.iid);
            }
        }
    }
    // From here on the removal is best effort: failures are dropped and the result is success.
    ModelKey localeKey(model);
    if (model.OpenKey(root, locale.c_str(), kKeyAllAccess, localeKey.Put()) == kErrorSuccess) {
        (void)DeleteTree(model, localeKey.Get(), platformName);
    }
    ModelKey versionKey(model);
    if (model.OpenKey(root, version.c_str(), kKeyAllAccess, versionKey.Put()) != kErrorSuccess) return kErrorSuccess;
    // With both win32 and win64 registered, removing win64 leaves win32 below the locale, so the
    // locale is not empty and stays. It then counts as a remaining locale in the loop below and
    // keeps the version too.
    if (IsEmptyKey(model, versionKey.Get(), facts.lcid)) (void)model.DeleteKey(versionKey.Get(), facts.lcid.c_str());
    // The version goes when no locale is left under it (FLAGS and HELPDIR are no locale).
    bool otherLocale = false;
    char16_t sub[260];
    // Nothing is deleted during this loop, so the index can advance, unlike in DeleteTree.
    for (std::uint32_t i = 0; model.EnumKey(versionKey.Get(), i, sub, 260) == kErrorSuccess; ++i) {
        otherLocale = otherLocale || !(NamesEqualIgnoringCase(sub, u"FLAGS") || NamesEqualIgnoringCase(sub, u"HELPDIR"));
    }
    if (otherLocale) return kErrorSuccess;
    ModelKey libraryKey(model);
    if (model.OpenKey(root, library.c_str(), kKeyAllAccess, libraryKey.Put()) != kErrorSuccess) return kErrorSuccess;
    (void)DeleteTree(model, libraryKey.Get(), facts.version);
    // The library's own key goes only when this was its last version and it holds no values.
    ModelKey typeLibs(model);
    if (model.OpenKey(root, (prefix + u"TypeLib").c_str(), kKeyAllAccess, typeLibs.Put()) == kErrorSuccess &&
        IsEmptyKey(model, typeLibs.Get(), facts.libid)) {
        (void)model.DeleteKey(typeLibs.Get(), facts.libid.c_str());
    }
    return kErrorSuccess;
}

ComServerLookup FindInprocServer(RegistryModel& model, const WideString& name, unsigned clientBits) {
    // The lookup runs under the client's bitness by switching the model's caller setting, so the
    // old setting is saved here and must be restored on every way out.
    const unsigned callerBits = model.CallerBits();
    model.SetCallerBits(clientBits);
    ComServerLookup found;
    // A leading brace marks a class id, which is taken as found without checking that the class is
    // registered.
    if (!name.empty() && name[0] == u'{') {
        found.clsid = name;
        found.classFound = true;
    } else {
        WideString current;
        found.classFound = ReadDefault(model, kClassesRoot, name + u"\\CLSID", 0, found.clsid);
        // CurVer is consulted only when the name has no CLSID of its own, and it is followed for
        // one step.
        if (!found.classFound && ReadDefault(model, kClassesRoot, name + u"\\CurVer", 0, current)) {
            found.classFound = ReadDefault(model, kClassesRoot, current + u"\\CLSID", 0, found.clsid);
        }
    }
    // An empty class id would make the path below point directly under CLSID, so it is not looked
    // up. An empty server value counts as no server.
    if (found.classFound && !found.clsid.empty()) {
        found.serverFound =
            ReadDefault(model, kClassesRoot, u"CLSID\\" + found.clsid + u"\\InprocServer32", 0, found.server) &&
            !found.server.empty();
    }
    if (!found.serverFound) found.server.clear();
    model.SetCallerBits(callerBits);
    return found;
}

}  // namespace platform
