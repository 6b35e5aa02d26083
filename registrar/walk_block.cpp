#include "registrar/walk_block.h"

#include <cstring>

#include "platform/ui4_from_text.h"
#include "registrar/delete_key_tree.h"
#include "registrar/limit_reason.h"
#include "registrar/owned_key.h"
#include "registrar/reason_text.h"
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

bool HoldsQuote(const char16_t* text) {
    for (; *text != 0; ++text) {
        if (*text == u'\'') return true;
    }
    return false;
}

// Whether only blanks within one line stand between the latest value's text
// and `at`.
bool FollowsValueOnItsLine(const ScriptWalk& walk, const char16_t* at) {
    if (walk.valueEnd == nullptr || walk.valueEnd > at) return false;
    for (const char16_t* p = walk.valueEnd; p < at; ++p) {
        if (*p != u' ' && *p != u'\t') return false;
    }
    return true;
}

// A key name names one level below its parent. Besides a backslash, an empty
// name is refused: the registry takes it as the parent itself, so a deletion
// would remove the parent. A lone '{' is a name like any other (the registry
// allows it), which tools are told about, as about a keyword read as a name,
// an unquoted name with a quote in it (a quote that ended a quoted text too
// early) and a name right after a value on its line (a text with blanks not
// quoted).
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
    ScriptFailureRecorder& failures = walk.cursor.failures;
    if (!failures.Wanted()) return kResultOk;
    if (IsOpenBrace(name)) {
        failures.Warn(at, u"key named ", name, u" (a misplaced brace?)", Kind::KeyNamedBrace);
    } else if (IsKeywordToken(name)) {
        failures.Warn(at, u"keyword ", name, u" out of order, taken as a key name", Kind::KeywordAsKeyName);
    } else if (at[0] != u'\'' && HoldsQuote(name)) {
        failures.Warn(at, u"key named ", name, u" holds a quote", Kind::QuoteInKeyName);
    } else if (FollowsValueOnItsLine(walk, at)) {
        failures.Warn(at, u"key named ", name, u" follows a value on its line", Kind::KeyAfterValue);
    }
    return kResultOk;
}

// Neither a "Delete" statement nor a value statement has a block: a '{' after
// one begins the next statement, a key named '{'.
void WarnOfBlockAfter(ScriptWalk& walk, const char16_t* statement) {
    if (IsOpenBrace(walk.token.units)) {
        walk.cursor.failures.Warn(walk.cursor.tokenStart, u"", walk.token.units, statement,
                                  Kind::BlockAfterStatement);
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
    walk.removeMarkAt = walk.cursor.tokenStart;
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
        walk.keepMarkAt = walk.cursor.tokenStart;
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

// The observer's view of a key statement whose name the token holds.
void ReportKeyStatement(ScriptWalk& walk, std::size_t depth, const StatementPrefix& removal,
                        const StatementPrefix& keep) {
    if (walk.observer == nullptr) return;
    const ScriptFailureRecorder& places = walk.cursor.failures;
    const std::size_t removeAt = removal.removeFirst ? places.SourceOffsetOf(walk.removeMarkAt) : kNoMark;
    const KeyStatement statement{walk.root,
                                 depth,
                                 walk.token.units,
                                 removal.deleteOnly ? removeAt : kNoMark,
                                 removal.deleteOnly ? kNoMark : removeAt,
                                 keep.noRemove ? places.SourceOffsetOf(walk.keepMarkAt) : kNoMark,
                                 IsProtectedKeyName(walk.token.units)};
    walk.observer->OnKeyStatement(statement);
}

// A write or a deletion the registry refused: the run goes on, a tool is
// told. `what` is u"key" or u"value" (with an empty name: the default value).
void WarnOfRefusal(ScriptWalk& walk, const char16_t* at, const char16_t* what, const char16_t* name,
                   const char16_t* done, std::uint32_t error, Kind kind) {
    if (error == platform::kErrorSuccess || !walk.cursor.failures.Wanted()) return;
    ReasonText<kValueNameUnits + 96> reason;
    if (name == nullptr || name[0] == 0) {
        reason.Append(u"the default ").Append(what);
    } else {
        reason.Append(what).Append(u" ").AppendQuoted(name);
    }
    reason.Append(u" is not ").Append(done).Append(u": the registry refused it (error ").AppendDecimal(error).Append(u")");
    walk.cursor.failures.Warn(at, reason.c_str(), kind, name == nullptr ? u"" : name);
}

void WarnOfFailedWrite(ScriptWalk& walk, const char16_t* name, std::uint32_t error) {
    WarnOfRefusal(walk, walk.cursor.tokenStart, u"value", name, u"written", error, Kind::WriteRefused);
}

// A deletion that finds nothing to delete is no refusal.
void WarnOfFailedDelete(ScriptWalk& walk, const char16_t* at, const char16_t* what, const char16_t* name,
                        std::uint32_t error) {
    if (error == platform::kErrorFileNotFound) return;
    WarnOfRefusal(walk, at, what, name, u"deleted", error, Kind::DeleteRefused);
}

// Registration of a "ForceRemove" or "Delete" statement's key, whose name the
// token holds: the subtree goes first. A "Delete" statement ends here, having
// read its value if it has one.
HResult RemoveFirst(ScriptWalk& walk, RegistryKey parent, const StatementPrefix& removal,
                    std::size_t depth) {
    char16_t* token = walk.token.units;
    HResult hr = CheckKeyName(walk);
    if (Failed(hr)) return hr;
    if (!IsProtectedKeyName(token)) {
        WarnOfFailedDelete(walk, walk.cursor.tokenStart, u"key", token, DeleteKeyTree(walk.registry, parent, token));
    }
    if (!removal.deleteOnly) return kResultOk;
    ReportKeyStatement(walk, depth, removal, StatementPrefix());
    hr = walk.cursor.ReadToken(walk.token);
    if (Failed(hr)) return hr;
    hr = SkipValue(walk);
    if (Failed(hr)) return hr;
    WarnOfBlockAfter(walk, kAfterDelete);
    return kResultOk;
}

// Registration of a key statement whose name the token holds: open or create
// the key, write its default value, walk its block.
HResult RegisterKey(ScriptWalk& walk, RegistryKey parent, OwnedKey& current, std::size_t depth) {
    ScriptCursor& cursor = walk.cursor;
    char16_t* token = walk.token.units;
    if (current.Open(parent, token, platform::kKeyAllAccess) != platform::kErrorSuccess &&
        current.Open(parent, token, platform::kKeyRead) != platform::kErrorSuccess) {
        std::uint32_t previousClose = platform::kErrorSuccess;
        if (current.Create(parent, token, platform::kKeyAllAccess, &previousClose) !=
            platform::kErrorSuccess) {
            cursor.failures.AtToken(cursor.tokenStart, u"key ", token,
                                    u" can be neither opened nor created", Kind::KeyNotOpened);
            return kResultDispException;
        }
        if (previousClose != platform::kErrorSuccess) {
            cursor.failures.At(cursor.tokenStart, u"closing the previous key failed");
            return kResultDispException;
        }
    }
    HResult hr = cursor.ReadToken(walk.token);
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
    return kResultOk;
}

// Removal (or skipping) of a key statement whose name the token holds: walk its
// block, then delete the key when nothing is left under it, unless `keep`.
HResult RemoveKey(ScriptWalk& walk, RegistryKey parent, OwnedKey& current, WalkMode mode,
                  bool keep, std::size_t depth) {
    ScriptCursor& cursor = walk.cursor;
    char16_t* token = walk.token.units;
    const char16_t* nameAt = cursor.tokenStart;
    char16_t keyName[kKeyNameUnits];
    std::size_t length = 0;
    while (length < kKeyNameUnits - 1 && token[length] != 0) ++length;
    std::memcpy(keyName, token, length * sizeof(char16_t));
    keyName[length] = 0;

    // KEY_READ alone would not let the value statements of the key's block
    // delete anything (deleting a value needs KEY_SET_VALUE); a key that
    // refuses that right is still walked, read-only.
    const bool present =
        mode != WalkMode::Skip &&
        (current.Open(parent, token, kRemovalAccess) == platform::kErrorSuccess ||
         current.Open(parent, token, platform::kKeyRead) == platform::kErrorSuccess);
    HResult hr = cursor.ReadToken(walk.token);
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
    if (!present) return kResultOk;  // as if the missing key had never been listed
    if (KeyIsLeaf(walk.registry, current.Get())) {
        if (current.Close() != platform::kErrorSuccess) {
            cursor.failures.AtToken(nameAt, u"closing key ", keyName, u" failed");
            return kResultDispException;
        }
        if (!keep) WarnOfFailedDelete(walk, nameAt, u"key", keyName, walk.registry.DeleteKey(parent, keyName));
    }
    return kResultOk;
}

// One loop for every mode: the statements are read alike; registration acts
// on ForceRemove and Delete between the two parts of the prefix, and each mode
// has its own handling of value and key statements.
HResult WalkStatements(ScriptWalk& walk, RegistryKey parent, WalkMode mode, std::size_t depth) {
    ScriptCursor& cursor = walk.cursor;
    const char16_t* token = walk.token.units;
    const bool registering = mode == WalkMode::Register;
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
        if (registering && removal.removeFirst) {
            hr = RemoveFirst(walk, parent, removal, depth);
            if (Failed(hr)) return hr;
            if (removal.deleteOnly) continue;
        }
        const StatementPrefix prefix = ReadKeepAndValueKeywords(walk);
        if (Failed(prefix.result)) return prefix.result;
        if (prefix.value) {
            if (registering) {
                hr = WriteValue(walk, parent, walk.valueName);
            } else {
                if (mode == WalkMode::Remove) {
                    WarnOfFailedDelete(walk, cursor.tokenStart, u"value", walk.valueName,
                                       walk.registry.DeleteValue(parent, walk.valueName));
                }
                hr = SkipValue(walk);
            }
            if (Failed(hr)) return hr;
            WarnOfBlockAfter(walk, kAfterValue);
            continue;
        }
        hr = CheckKeyName(walk);
        if (Failed(hr)) return hr;
        ReportKeyStatement(walk, depth, removal, prefix);
        hr = registering ? RegisterKey(walk, parent, current, depth)
                         : RemoveKey(walk, parent, current, mode, prefix.noRemove, depth);
        if (Failed(hr)) return hr;
    }
}

}  // namespace

HResult WalkBlock(ScriptWalk& walk, RegistryKey parent, WalkMode mode, std::size_t depth) {
    const char16_t* openedAt = walk.cursor.tokenStart;  // the block's '{'
    const HResult hr = WalkStatements(walk, parent, mode, depth);
    if (Failed(hr)) walk.cursor.failures.InsideBlock(openedAt);
    return hr;
}

HResult WriteValue(ScriptWalk& walk, RegistryKey key, const char16_t* name) {
    ScriptCursor& cursor = walk.cursor;
    TokenBuffer& scratch = walk.scratch;
    HResult hr = cursor.ReadToken(scratch);
    if (Failed(hr)) return hr;
    ValueTypeCode type = LookupValueType(scratch.units);
    if (type == kTypeNone) {
        cursor.failures.AtToken(cursor.tokenStart, u"unknown value type ", scratch.units, u"",
                                Kind::UnknownValueType);
        return kResultDispException;
    }
    cursor.SkipBlanks();
    hr = cursor.ReadToken(scratch);
    if (Failed(hr)) return hr;
    const char16_t* text = scratch.units;
    std::size_t length = 0;
    while (text[length] != 0) ++length;

    if (type == kTypeBstr) {
        WarnOfFailedWrite(walk, name,
                          walk.registry.SetValue(key, name, platform::kRegSz, text,
                                                 static_cast<std::uint32_t>(2 * (length + 1))));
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
        WarnOfFailedWrite(walk, name,
                          walk.registry.SetValue(key, name, platform::kRegBinary, bytes,
                                                 static_cast<std::uint32_t>(length / 2)));
    } else {
        // Text that does not convert writes nothing: the value is left as it was.
        std::uint32_t number = 0;
        if (platform::Ui4FromText(text, number)) {
            const unsigned char bytes[4] = {
                static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
            WarnOfFailedWrite(walk, name, walk.registry.SetValue(key, name, platform::kRegDword, bytes, 4));
        } else {
            cursor.failures.Warn(cursor.tokenStart, u"D value ", text,
                                 u" is no number: nothing is written", Kind::NotANumber);
        }
    }
    walk.valueEnd = cursor.position;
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
