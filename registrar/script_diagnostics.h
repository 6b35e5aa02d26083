#pragma once
// Where a script run failed and why, recorded on the side for tools; the run's
// result code is unaffected. Only the first failure of a run is kept.
#include <cstddef>
#include <vector>

#include "platform/wide_string.h"

// What a failure or a warning is about, set where it arises, so that a tool
// can add its own advice without reading the text. `Other`: the text says all.
enum class ScriptDiagnosticKind : unsigned char {
    Other,
    // failures
    UndefinedReference,  // subject: the reference's name
    ScriptEnds,          // the script ends where a token is expected
    NotARootKey,         // subject: the token read where a root key name stands
    UnknownValueType,    // subject: the type token
    KeyNotOpened,        // subject: the key name that can be neither opened nor created
    // warnings
    KeyNamedBrace,       // subject: the key name "{"
    KeywordAsKeyName,    // subject: the keyword
    BlockAfterStatement, // a '{' after a Delete or value statement
    NotANumber,          // subject: the D value's text
    WriteRefused,        // subject: the value name (empty for the default value)
    DeleteRefused,       // subject: the key or value name
    QuoteInKeyName,      // subject: the unquoted key name that holds a quote
    KeyAfterValue,       // subject: the key name that follows a value on its line
};

// Something the run accepted but that is likely not what the author meant (a
// key named "{", a number that does not convert). Positions as for failures.
struct ScriptWarning {
    std::size_t offset = 0;
    WideString reason;
    ScriptDiagnosticKind kind = ScriptDiagnosticKind::Other;
    WideString subject;
};

struct ScriptDiagnostics {
    bool recorded = false;
    std::size_t offset = 0;  // in the script text as given (before replacement)
    WideString reason;
    ScriptDiagnosticKind kind = ScriptDiagnosticKind::Other;
    WideString subject;
    // For ScriptEnds inside a block: where the innermost unclosed block's '{' is.
    bool inBlock = false;
    std::size_t blockOffset = 0;
    std::vector<ScriptWarning> warnings;  // in the order met
};
