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
#include "regex/regex_loop_site.h"
#include "regex/regex_match.h"
#include "regex/regex_status.h"
#include "regex/regex_text_scan.h"

// Groups, negations and shorthand expansions nest at most this deep; deeper
// patterns fail with NestingTooDeep. A shorthand counts with the groups of its
// replacement (\w two levels, \n three). The compiler recurses once per level,
// so the recursion stays far from the end of the stack.
constexpr std::uint32_t kRegexMaxNesting = 8;

// Instructions one compile may emit, counting those it throws away and
// compiles again; a pattern that needs more fails with ProgramTooLarge, so the
// finished program is never longer either. Where the code of an item depends on
// what follows it, the item is compiled up to four times per nesting level (twice
// to see whether a '|' follows, and each of those twice when a loop operator
// does), and "X+" keeps two copies of X, so the work grows as 4 to the power of
// the depth: "{{{{{{{{a}+}+}+}+}+}+}+}+" emits 1,878,680 instructions to keep
// 5,869, and around sixteen literals the same shape reaches the bound. The
// worst compile is one that reaches it: 8,388,608 instructions emitted, a
// program of at most that many (bench/README.md gives the time it takes). A
// million literals in a row emit 7,000,003 and compile; the fixed settings
// pattern keeps 50.
constexpr std::size_t kRegexMaxEmitted = std::size_t{1} << 23;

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
    // agrees with in every result (match, group spans, next, matchEnd). Both run
    // the same interpreter; Search adds shortcuts that change only its speed and
    // the stack it takes: it skips start positions where the pattern's leading
    // literal text is absent, takes a greedy loop over a single character in
    // one step and holds its turns in one frame of four entries, and gives them
    // back only where the literal text after the loop occurs.
    [[nodiscard]] bool SearchPlain(const char16_t* text, RegexMatch* match, const char16_t** next) const;

    // Whether instruction a is the PositionToSlot of a greedy loop's turn end
    // (see RegexLoopSite), which leaves its slot alone.
    bool IsGreedyLoopTail(std::uint32_t a) const {
        if (program[a].kind != RegexOp::PositionToSlot) return false;
        const RegexLoopSite* site = LoopOfSlot(program[a].operand);
        return site != nullptr && site->tail + 1 == a;
    }

    // The greedy loop that owns slot k, or null.
    const RegexLoopSite* LoopOfSlot(std::uint32_t k) const {
        if (k >= loopOfSlot.size || loopOfSlot[k] == kNone) return nullptr;
        return &loopSites[loopOfSlot[k]];
    }

    // Filled by a successful compile, read by the search. Every greedy loop
    // ("X*", "X+"; "X?" turns once and has no loop), in the order of their heads.
    GrowableArray<RegexLoopSite> loopSites;
    // By slot: the index in loopSites of the loop that owns the slot, or kNone.
    GrowableArray<std::uint32_t> loopOfSlot;
    // The literal text every match begins with (instructions 2 on), if any.
    RegexNeedle lead;
    // A one-unit loop that every match from any start s passes, whose
    // after-text a match must hold at or after s (index in loopSites), or
    // kNone: reached from the leading text through consuming atoms, group
    // marks and group bodies only, with no choice on the way. Where that text
    // is absent from s to the end, no start from s on can match.
    std::uint32_t requiredLoop = kNone;
    // Units every match consumes from its start before it reaches that loop:
    // the after-text lies at least this far past the start.
    std::size_t unitsBeforeRequiredLoop = 0;

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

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
    void AddLoopSite(std::uint32_t head, std::uint32_t tail);
    bool IndexLoopSites();
    void FindRequiredLoop();

    class NestingLevel;

    std::uint32_t nesting_ = 0;  // constructs open around the current reading position
    size_t emitted_ = 0;         // instructions emitted by this compile, thrown away or kept
};
