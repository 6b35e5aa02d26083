#include "registrar/script_cursor.h"

#include <cstring>

#include "platform/utf16.h"
#include "registrar/limit_reason.h"

namespace {
constexpr auto kTokenTooLong = LimitReason<kTokenBufferUnits - 1>(u"token longer than ", u" units");
constexpr auto kQuotedTokenTooLong = LimitReason<kTokenBufferUnits - 2>(u"quoted token longer than ", u" units");
constexpr auto kValueNameTooLong = LimitReason<kValueNameUnits - 1>(u"value name longer than ", u" units");
}  // namespace

const char16_t* NextCharacter(const char16_t* position) noexcept {
    if (*position == 0) return position;
    if (IsHighSurrogate(position[0]) && IsLowSurrogate(position[1])) return position + 2;
    return position + 1;
}

void ScriptCursor::SkipBlanks() {
    while (IsBlank(*position)) position = NextCharacter(position);
}

HResult ScriptCursor::ReadToken(TokenBuffer& buffer) {
    return ReadToken(buffer.units, kTokenBufferUnits - 1, kTokenBufferUnits - 2);
}

HResult ScriptCursor::ReadToken(char16_t* buffer, std::size_t maxUnquoted,
                                std::size_t maxQuoted) {
    SkipBlanks();
    tokenStart = position;
    if (*position == 0) {
        failures.At(position, u"the script ends where a token is expected", Kind::ScriptEnds);
        return kResultDispException;
    }
    if (*position != u'\'') {
        // Measured first, so an over-long token leaves the buffer as it was.
        const char16_t* end = position;
        while (*end != 0 && !IsBlank(*end)) end = NextCharacter(end);
        std::size_t length = static_cast<std::size_t>(end - position);
        if (length > maxUnquoted) {
            failures.At(position, maxUnquoted == kTokenBufferUnits - 1 ? kTokenTooLong.text
                                                                       : kValueNameTooLong.text);
            return kResultDispException;
        }
        std::memcpy(buffer, position, length * sizeof(char16_t));
        buffer[length] = 0;
        position = end;
        return kResultOk;
    }
    const char16_t* p = position + 1;
    std::size_t length = 0;
    for (;;) {
        if (*p == 0) {
            failures.At(tokenStart, u"unclosed quote");
            return kResultDispException;
        }
        if (*p == u'\'') {
            if (p[1] != u'\'') break;  // the closing quote
            ++p;                       // a doubled quote stands for one
        }
        const char16_t* next = NextCharacter(p);
        std::size_t units = static_cast<std::size_t>(next - p);
        if (length + units > maxQuoted) {
            failures.At(tokenStart, maxQuoted == kTokenBufferUnits - 2 ? kQuotedTokenTooLong.text
                                                                       : kValueNameTooLong.text);
            return kResultDispException;
        }
        std::memcpy(buffer + length, p, units * sizeof(char16_t));
        length += units;
        p = next;
    }
    buffer[length] = 0;
    position = p + 1;
    return kResultOk;
}
