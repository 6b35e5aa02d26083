#include "registrar/walk_block.h"

#include <cstring>

#include "platform/ui4_from_text.h"
#include "registrar/delete_key_tree.h"
#include "registrar/limit_reason.h"
#include "registrar/owned_key.h"
#include "registrar/script_tables.h"

namespace {

using platform::RegistryKey;

constexpr std::size_t kKeyNameUnits = 260;
constexpr std::uint32_t kRemovalAccess = platform::kKeyRead | platform::kKeySetValue;

bool IsOpenBrace(const char16_t* token) { return token[0] == u'{' && token[1] == 0; }

bool IsKeywordToken(const char16_t* token) {
    return IsKeyword(token, kKeywordForceRemove) || IsKeyword(token, kKeywordDelete) ||
           IsKeyword(token, kKeywordNoRemove) || IsKeyword(token, kKeywordVal);
}

// A key name names one level below its parent. Besides a backslash, an empty
// name is refused: the registry takes it as the parent itself, so a deletion
// would remove the parent. A lone '{' is a name like any other (the registry
// allows it), which tools are told about, as about a keyword read as a name.
HResult CheckKeyName(ScriptWalk& walk) {
    const char16_t* name = walk.token.units;
    const char16_t* at = walk.cursor.tokenStart;
    if (name[0] == 0) {
        walk.cursor.failures.At(at, u"empty key name");
        return kResultDispException;
    }
    for (const char16_t* p = name; *p != 0; ++p) {
        if (*p == u'\\') {
            walk.cursor.failures.At(at, u"key name contains a backslash");
            return kResultDispException;
        }
    }
    if (IsOpenBrace(name)) {
        walk.cursor.failures.Warn(at, u"key named ", name, u" (a misplaced brace?)");
    } else if (IsKeywordToken(name)) {
        walk.cursor.failures.Warn(at, u"keyword ", name, u" out of order, taken as a key name");
    }
    return kResultOk;
}

// Neither a "Delete" statement nor a value statement has a block: a '{' after
// one begins the next statement, a key named '{'.
void WarnOfBlockAfter(ScriptWalk& walk, const char16_t* statement) {
    if (IsOpenBrace(walk.token.units)) {
        walk.cursor.failures.Warn(walk.cursor.tokenStart, u"", walk.token.units, statement);
    }
}

constexpr char16_t kAfterDelete[] = u" after a Delete statement opens no block: it is a key name";
constexpr char16_t kAfterValue[] = u" after a value statement opens no block: it is a key name";

// Reads "Val"'s value name and the token after it, which must begin with '='.
HResult ReadValueName(ScriptWalk& walk) {
    HResult hr = walk.cursor.ReadToken(walk.valueName, kValueNameUnits - 1, kValueNameUnits - 1);
    if (Failed(hr)) return hr;
    hr = walk.cursor.ReadToken(walk.token);
    if (Failed(hr)) return hr;
    if (walk.token.units[0] != u'=') {
        walk.cursor.failures.AtToken(walk.cursor.tokenStart, u"value name ", walk.valueName,
                                     u" not followed by '='");
        return kResultDispException;
    }
    return kResultOk;
}

// The keywords in front of a statement, read the same way in every mode, in two
// parts (registration acts between them), each filling its own fields, with the
// result of the reading. Small enough to travel in registers, so a walker's
// frame (one per nesting level) does not grow by it.
struct StatementPrefix {
    HResult result = kResultOk;
    bool removeFirst = false;  // ForceRemove or Delete
    bool deleteOnly = false;   // Delete
    bool noRemove = false;     // NoRemove
    bool value = false;        // Val: the value name is read, the token holds '='
};

// The first part: ForceRemove or Delete, and the token after it. The token
// buffer then holds the statement's next token (the name, or more keywords).
StatementPrefix ReadRemoveKeyword(ScriptWalk& walk) {
    const char16_t* token = walk.token.units;
    StatementPrefix prefix;
    if (!IsKeyword(token, kKeywordForceRemove) && !IsKeyword(token, kKeywordDelete)) return prefix;
    prefix.removeFirst = true;
    prefix.deleteOnly = IsKeyword(token, kKeywordDelete);
    prefix.result = walk.cursor.ReadToken(walk.token);
    return prefix;
}

// The rest: NoRemove, then Val with its value name. Without Val the token
// buffer then holds the key name.
StatementPrefix ReadKeepAndValueKeywords(ScriptWalk& walk) {
    const char16_t* token = walk.token.units;
    StatementPrefix prefix;
    if (IsKeyword(token, kKeywordNoRemove)) {
        prefix.noRemove = true;
        prefix.result = walk.cursor.ReadToken(walk.token);
        if (Failed(prefix.result)) return prefix;
    }
    if (IsKeyword(token, kKeywordVal)) {
        prefix.value = true;
        prefix.result = ReadValueName(walk);
    }
    return prefix;
}

HResult TooDeep(ScriptWalk& walk) {
    static constexpr auto kTooDeep = LimitReason<kMaxBlockDepth>(u"blocks nested deeper than ", u" levels");
    walk.cursor.failures.At(walk.cursor.tokenStart, kTooDeep.text);
    return kResultDispException;
}

HResult WalkRegistering(ScriptWalk& walk, RegistryKey parent, std::size_t depth) {
    ScriptCursor& cursor = walk.cursor;
    char16_t* token = walk.token.units;
    OwnedKey current(walk.registry);
    HResult hr = cursor.ReadToken(walk.token);
    if (Failed(hr)) return hr;
    for (;;) {
        if (token[0] == u'}') {
            (void)current.Close();
            return kResultOk;
        }
        const StatementPrefix removal = ReadRemoveKeyword(walk);
        if (Failed(removal.result)) return removal.result;
        if (removal.removeFirst) {
            hr = CheckKeyName(walk);
            if (Failed(hr)) return hr;
            if (!IsProtectedKeyName(token)) (void)DeleteKeyTree(walk.registry, parent, token);
            if (removal.deleteOnly) {
                hr = cursor.ReadToken(walk.token);
                if (Failed(hr)) return hr;
                hr = SkipValue(walk);
                if (Failed(hr)) return hr;
                WarnOfBlockAfter(walk, kAfterDelete);
                continue;
            }
        }
        const StatementPrefix prefix = ReadKeepAndValueKeywords(walk);
        if (Failed(prefix.result)) return prefix.result;
        if (prefix.value) {
            hr = WriteValue(walk, parent, walk.valueName);
            if (Failed(hr)) return hr;
            WarnOfBlockAfter(walk, kAfterValue);
            continue;
        }
        hr = CheckKeyName(walk);
        if (Failed(hr)) return hr;
        if (current.Open(parent, token, platform::kKeyAllAccess) != platform::kErrorSuccess &&
            current.Open(parent, token, platform::kKeyRead) != platform::kErrorSuccess) {
            std::uint32_t previousClose = platform::kErrorSuccess;
            if (current.Create(parent, token, platform::kKeyAllAccess, &previousClose) !=
                platform::kErrorSuccess) {
                cursor.failures.AtToken(cursor.tokenStart, u"key ", token,
                                        u" can be neither opened nor created");
                return kResultDispException;
            }
            if (previousClose != platform::kErrorSuccess) {
                cursor.failures.At(cursor.tokenStart, u"closing the previous key failed");
                return kResultDispException;
            }
        }
        hr = cursor.ReadToken(walk.token);
        if (Failed(hr)) return hr;
        if (token[0] == u'=') {
            hr = WriteValue(walk, current.Get(), nullptr);
            if (Failed(hr)) return hr;
        }
        if (IsOpenBrace(token)) {
            if (depth >= kMaxBlockDepth) return TooDeep(walk);
            hr = WalkBlock(walk, current.Get(), WalkMode::Register, depth + 1);
            if (Failed(hr)) return hr;
            hr = cursor.ReadToken(walk.token);
            if (Failed(hr)) return hr;
        }
    }
}

// Removal and skipping: the same reading; only removal touches the registry.
HResult WalkRemoving(ScriptWalk& walk, RegistryKey parent, WalkMode mode, std::size_t depth) {
    ScriptCursor& cursor = walk.cursor;
    char16_t* token = walk.token.units;
    const bool skipping = mode == WalkMode::Skip;
    OwnedKey current(walk.registry);
    char16_t keyName[kKeyNameUnits];
    HResult hr = cursor.ReadToken(walk.token);
    if (Failed(hr)) return hr;
    for (;;) {
        if (token[0] == u'}') {
            (void)current.Close();
            return kResultOk;
        }
        const StatementPrefix removal = ReadRemoveKeyword(walk);
        if (Failed(removal.result)) return removal.result;
        const StatementPrefix prefix = ReadKeepAndValueKeywords(walk);
        if (Failed(prefix.result)) return prefix.result;
        if (prefix.value) {
            if (!skipping) (void)walk.registry.DeleteValue(parent, walk.valueName);
            hr = SkipValue(walk);
            if (Failed(hr)) return hr;
            WarnOfBlockAfter(walk, kAfterValue);
            continue;
        }
        hr = CheckKeyName(walk);
        if (Failed(hr)) return hr;
        const char16_t* nameAt = cursor.tokenStart;
        std::size_t length = 0;
        while (length < kKeyNameUnits - 1 && token[length] != 0) ++length;
        std::memcpy(keyName, token, length * sizeof(char16_t));
        keyName[length] = 0;

        // KEY_READ alone would not let the value statements of the key's block
        // delete anything (deleting a value needs KEY_SET_VALUE); a key that
        // refuses that right is still walked, read-only.
        bool present =
            !skipping &&
            (current.Open(parent, token, kRemovalAccess) == platform::kErrorSuccess ||
             current.Open(parent, token, platform::kKeyRead) == platform::kErrorSuccess);
        hr = cursor.ReadToken(walk.token);
        if (Failed(hr)) return hr;
        hr = SkipValue(walk);
        if (Failed(hr)) return hr;
        if (IsOpenBrace(token)) {
            if (depth >= kMaxBlockDepth) return TooDeep(walk);
            hr = present ? WalkBlock(walk, current.Get(), WalkMode::Remove, depth + 1)
                         : WalkBlock(walk, platform::kNoKey, WalkMode::Skip, depth + 1);
            if (Failed(hr)) return hr;
            hr = cursor.ReadToken(walk.token);
            if (Failed(hr)) return hr;
        }
        if (!present) continue;  // as if the missing key had never been listed
        if (KeyIsLeaf(walk.registry, current.Get())) {
            if (current.Close() != platform::kErrorSuccess) {
                cursor.failures.AtToken(nameAt, u"closing key ", keyName, u" failed");
                return kResultDispException;
            }
            if (!prefix.noRemove) (void)walk.registry.DeleteKey(parent, keyName);
        }
    }
}

}  // namespace

HResult WalkBlock(ScriptWalk& walk, RegistryKey parent, WalkMode mode, std::size_t depth) {
    return mode == WalkMode::Register ? WalkRegistering(walk, parent, depth)
                                      : WalkRemoving(walk, parent, mode, depth);
}

HResult WriteValue(ScriptWalk& walk, RegistryKey key, const char16_t* name) {
    ScriptCursor& cursor = walk.cursor;
    TokenBuffer& scratch = walk.scratch;
    HResult hr = cursor.ReadToken(scratch);
    if (Failed(hr)) return hr;
    ValueTypeCode type = LookupValueType(scratch.units);
    if (type == kTypeNone) {
        cursor.failures.AtToken(cursor.tokenStart, u"unknown value type ", scratch.units, u"");
        return kResultDispException;
    }
    cursor.SkipBlanks();
    hr = cursor.ReadToken(scratch);
    if (Failed(hr)) return hr;
    const char16_t* text = scratch.units;
    std::size_t length = 0;
    while (text[length] != 0) ++length;

    if (type == kTypeBstr) {
        (void)walk.registry.SetValue(key, name, platform::kRegSz, text,
                                     static_cast<std::uint32_t>(2 * (length + 1)));
    } else if (type == kTypeUi1) {
        if (length % 2 != 0) {
            cursor.failures.At(cursor.tokenStart, u"binary value of odd length");
            return kResultFail;
        }
        unsigned char* bytes = walk.bytes;
        std::memset(bytes, 0, length / 2);
        for (std::size_t i = 0; i < length; ++i) {
            char16_t u = text[i];
            unsigned digit = (u >= u'0' && u <= u'9')   ? u - u'0'
                             : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                             : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                                                        : 0;
            bytes[i / 2] |= static_cast<unsigned char>(i % 2 == 0 ? digit << 4 : digit);
        }
        (void)walk.registry.SetValue(key, name, platform::kRegBinary, bytes,
                                     static_cast<std::uint32_t>(length / 2));
    } else {
        // Text that does not convert writes nothing: the value is left as it was.
        std::uint32_t number = 0;
        if (platform::Ui4FromText(text, number)) {
            const unsigned char bytes[4] = {
                static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
            (void)walk.registry.SetValue(key, name, platform::kRegDword, bytes, 4);
        } else {
            cursor.failures.Warn(cursor.tokenStart, u"D value ", text,
                                 u" is no number: nothing is written");
        }
    }
    return cursor.ReadToken(walk.token);
}

HResult SkipValue(ScriptWalk& walk) {
    if (walk.token.units[0] != u'=') return kResultOk;
    TokenBuffer& scratch = walk.scratch;
    HResult hr = walk.cursor.ReadToken(scratch);
    if (Failed(hr)) return hr;
    hr = walk.cursor.ReadToken(scratch);
    if (Failed(hr)) return hr;
    return walk.cursor.ReadToken(walk.token);
}
