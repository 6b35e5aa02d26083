#pragma once
// The block walker: one pass that reads a block's statements and acts on each
// at once, in registration or removal mode.
#include <cstddef>

#include "platform/hresult.h"
#include "platform/registry.h"
#include "registrar/script_cursor.h"
#include "registrar/statement_observer.h"

// Blocks nest at most this deep (a root block is level 1), the registry's own
// depth limit; a deeper block is DISP_E_EXCEPTION. It bounds the walk's stack.
constexpr std::size_t kMaxBlockDepth = 512;

// The bytes of one binary value: two digits per byte.
constexpr std::size_t kBinaryValueBytes = kTokenBufferUnits / 2;

// What every nesting level of one run shares: the cursor, the statement token
// buffer, the value name buffer, the scratch buffers for a value's type letter,
// text and bytes, and the registry. Shared, so a nesting level costs little stack.
struct ScriptWalk {
    ScriptCursor& cursor;
    TokenBuffer& token;
    char16_t (&valueName)[kValueNameUnits];
    TokenBuffer& scratch;
    unsigned char (&bytes)[kBinaryValueBytes];
    platform::Registry& registry;

    StatementObserver* observer = nullptr;          // told of every key statement, when given
    platform::RegistryKey root = platform::kNoKey;  // of the root block being walked

    // Where the current statement's marks stand (the keyword tokens).
    const char16_t* removeMarkAt = nullptr;  // ForceRemove or Delete
    const char16_t* keepMarkAt = nullptr;    // NoRemove
    // Where the latest value's text ended, for the warning of a key name that
    // follows it on its line.
    const char16_t* valueEnd = nullptr;
};

// What a walk does with a block's statements.
enum class WalkMode {
    Register,  // create keys, write values, delete what ForceRemove and Delete name
    Remove,    // delete the block's values and the keys that end up empty
    Skip,      // removal of a key that does not exist: read the text, touch nothing
};

// On entry `position` rests just after the block's opening brace; on S_OK the
// token buffer holds the block's closing token and `position` rests after it.
// `depth` is the block's level.
[[nodiscard]] HResult WalkBlock(ScriptWalk& walk, platform::RegistryKey parent, WalkMode mode,
                                std::size_t depth = 1);

// Called when the token buffer holds the token that begins with '='. Reads the
// type letter and the value text, writes the value under `name` (null for the
// default value) and reads the next token. A failed write changes no result;
// it is reported as a warning through the run's diagnostics.
[[nodiscard]] HResult WriteValue(ScriptWalk& walk, platform::RegistryKey key,
                                 const char16_t* name);

// If the token buffer holds a token that begins with '=', reads the type
// letter, the value text and the next token, writing nothing; else reads
// nothing.
[[nodiscard]] HResult SkipValue(ScriptWalk& walk);
