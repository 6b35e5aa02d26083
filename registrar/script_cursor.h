#pragma once
// Reading a registry script: blanks, tokens, and the step from one character to
// the next.
#include <cstddef>

#include "platform/hresult.h"
#include "platform/wide_string.h"
#include "registrar/script_failure.h"

// One statement token, zero-terminated. An unquoted token holds at most 4095
// units, a quoted one at most 4094.
constexpr std::size_t kTokenBufferUnits = 4096;
struct TokenBuffer {
    char16_t units[kTokenBufferUnits] = {};
};

// A value name after "Val": at most 259 units, quoted or not.
constexpr std::size_t kValueNameUnits = 260;

// Blanks are tab, line feed, carriage return and space; everything else is part
// of a token.
constexpr bool IsBlank(char16_t unit) {
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u' ';
}

// The next character: a surrogate pair is one character, any other unit is one
// (combining marks are characters of their own). Never steps past the
// terminating zero.
const char16_t* NextCharacter(const char16_t* position) noexcept;

struct ScriptCursor {
    const char16_t* position = nullptr;              // next unread character
    const char16_t* tokenStart = nullptr;            // where the latest token began
    ScriptFailureRecorder failures;                  // on the side, for tools

    void SkipBlanks();

    // S_OK: `buffer` holds the next token, zero-terminated, and `position` rests
    // just after it. DISP_E_EXCEPTION at the end of the text (the buffer is then
    // unchanged), for an unclosed quote and for a token over the limits.
    [[nodiscard]] HResult ReadToken(TokenBuffer& buffer);
    [[nodiscard]] HResult ReadToken(char16_t* buffer, std::size_t maxUnquoted,
                                    std::size_t maxQuoted);
};
