#pragma once
// A compiled pattern of the system's pattern language, and the search that runs
// it over zero-terminated UTF-16 text.
//
// Failure contract: Compile returns the first error and leaves a partial
// program, which must not be searched. Search only reads the pattern, so one
// compiled pattern may be searched any number of times, from several threads,
// each search with its own RegexMatch.
//
// What every user of the language must know: braces capture, parentheses do
// not; '|' joins two single items ("ab|cd" is a, b or c, d); '!' looks ahead
// on one atom; '^' and '$' anchor only as the very first and very last
// character. Patterns are taken as written, never refused for their shape: a
// stray '}', ')' or ']' ends the pattern ("a)b" is "a"), and a '|' with
// nothing after it drops its alternation and the rest of that sequence.
//
// Usage:
//     RegexPattern pattern;
//     if (pattern.Compile(u"a{b+}c", 1) == RegexStatus::Ok) {
//         RegexMatch match(256);
//         if (pattern.Search(text, &match, nullptr)) { RegexSpan g = match.Group(0); ... }
//     }
#include <cstddef>
#include <cstdint>

#include "regex/growable_array.h"
#include "regex/regex_instruction.h"
#include "regex/regex_match.h"
#include "regex/regex_status.h"

// Groups, negations and shorthand expansions nest at most this deep; deeper
// patterns fail with NestingTooDeep. A shorthand counts with the groups of its
// replacement (\w two levels, \n three). The compiler recurses once per
// level, and each level compiles what it holds up to four times (twice to see
// whether a '|' follows, and each of those twice when a loop operator does),
// so compile time grows as 4 to the power of the depth: at 8 levels the worst
// pattern, "{{{{{{{{a}+}+}+}+}+}+}+}+", takes about 10 ms, a ninth level would
// make it about 40 ms and a twelfth 2.7 s. The recursion stays far from the
// end of the stack.
constexpr std::uint32_t kRegexMaxNesting = 8;

// Turns of a greedy single-character loop that Search keeps on the stack one
// by one; see SearchPlain.
constexpr std::size_t kRegexListedLoopTurns = 8192;

class RegexPattern {
public:
    RegexStatus status = RegexStatus::Ok;   // outcome of the last compile
    GrowableArray<RegexInstruction> program; // execution starts at instruction 0
    std::uint32_t groupCount = 0;            // capture groups
    std::int32_t slotCount = 0;              // slots the program uses
    std::int32_t caseSensitive = 1;          // 0: pattern folded A-Z to a-z, text folded the same way
    size_t stoppedAt = 0;                    // units of the pattern read when the last compile ended

    RegexPattern() = default;
    RegexPattern(const RegexPattern&) = delete;
    RegexPattern& operator=(const RegexPattern&) = delete;

    // Empties the program, zeroes the counts, status Ok, case-sensitive.
    void Clear();

    // pattern: zero-terminated, may be null (NullPattern, object untouched).
    // caseSensitive nonzero compares exactly. Each compile starts with Clear.
    [[nodiscard]] RegexStatus Compile(const char16_t* pattern, std::int32_t caseSensitive);

    // Runs the program over text (zero-terminated). True when it matched; match
    // then holds the match and group spans in the caller's text. next, when
    // given, receives where the search ended (the match's end, or where it
    // stopped), or null when the search could not start. False, as if nothing
    // matched, when text or match is null (next is then left alone), when memory
    // runs out (the backtracking stack included), and for a pattern whose last
    // compile failed or that was never compiled.
    [[nodiscard]] bool Search(const char16_t* text, RegexMatch* match, const char16_t** next) const;

    // The same search when the caller knows the text's length: text[length] is
    // its terminator and no unit before it is zero. Saves the search a pass
    // over the text to find its end. (Given a zero earlier, the search still
    // reads nothing past text[length], but its results are not defined.)
    [[nodiscard]] bool Search(const char16_t* text, size_t length, RegexMatch* match,
                              const char16_t** next) const;

    // The plain machine, one instruction at a time: the reference that Search
    // agrees with in every result (match, group spans, next, matchEnd). Search
    // differs only in speed and in the memory it takes: it skips start
    // positions where the pattern's leading literal text is absent, runs a
    // greedy loop over a single character without a choice point per
    // character, and gives the loop's characters back only where the literal
    // text after the loop can follow. Up to kRegexListedLoopTurns turns such a
    // loop keeps three stack entries per turn, as here (none when the text
    // after it is already known to be absent from all its later turns); a
    // longer run is held in one frame of four entries.
    [[nodiscard]] bool SearchPlain(const char16_t* text, RegexMatch* match, const char16_t** next) const;

private:
    // Whether a construct can match without consuming text. mayBeEmpty is the
    // compiler's classic flag and decides EmptyLoop for every loop but the lazy
    // ones; canMatchEmpty also counts negations, empty groups and
    // back-references, and decides EmptyLoop for "*?" and "+?", which have no
    // progress check of their own.
    struct Emptiness {
        bool mayBeEmpty;
        bool canMatchEmpty;
    };

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::uint32_t Emit(RegexOp kind, std::uint32_t operand = 0);
    std::uint32_t EmitWithSlot(RegexOp kind);
    std::uint32_t CompileSequence(const char16_t*& position, Emptiness& flags);
    std::uint32_t CompileAlternation(const char16_t*& position, Emptiness& flags);
    std::uint32_t CompileRepeat(const char16_t*& position, Emptiness& flags);
    std::uint32_t CompileAtom(const char16_t*& position, Emptiness& flags);
    std::uint32_t CompileCaptureGroup(const char16_t*& position, Emptiness& flags);
    std::uint32_t CompilePlainGroup(const char16_t*& position, Emptiness& flags);
    bool CompileGroupBody(const char16_t*& position, Emptiness& flags, std::uint32_t call,
                          char16_t closer, RegexStatus unclosed);
    std::uint32_t CompileClass(const char16_t*& position, Emptiness& flags);
    bool ReadClassRange(const char16_t*& position, char16_t& lower, char16_t& upper);
    std::uint32_t CompileNegation(const char16_t*& position, Emptiness& flags);
    std::uint32_t ExpandShorthand(const char16_t*& position, Emptiness& flags);
    void Shrink(size_t length);

    class NestingLevel;

    std::uint32_t nesting_ = 0;  // constructs open around the current reading position
};
