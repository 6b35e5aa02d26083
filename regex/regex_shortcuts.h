#pragma once
// The search's shortcuts: three hooks that the interpreter (regex_search.cpp)
// calls at fixed places, each leaving every result as the plain machine gives
// it, so that the interpreter's switch stays the plain machine.
// 1. Enter at the leading text: when the pattern begins with literal text,
//    starts where that text is absent fail on it without touching anything,
//    so they are skipped with a block scan.
// 2. Take a run: a greedy loop over a single-unit atom takes all its turns in
//    one step and holds them in one RunFrame under the loop's own choice point.
// 3. Give back: when every way on from the loop begins with literal text,
//    turns that end where that text is absent would fail on it at once; they
//    are dropped together, and the turn that is left runs as usual. What a
//    search learns about where that text is absent is kept for the later
//    starts of the same search, so a text whose every start opens the loop is
//    not scanned once per start; and when every match passes the loop, the
//    starts after which that text is absent are not tried at all.
// Literal runs are found by a unit scan, or, where the scanned unit is
// frequent, by testing two units of the run at their distance (regex_text_scan.h).
#include <cstddef>
#include <cstdint>

#include "regex/regex_match.h"
#include "regex/regex_pattern.h"

// Where the machine stands; the interpreter and the hooks move it.
struct RegexCursor {
    const char16_t* start;  // the start being tried
    const char16_t* q;      // the position in the text
    std::uint32_t a;        // the next instruction
};

inline RegexWord RegexWordOf(const char16_t* position) { return reinterpret_cast<RegexWord>(position); }
inline const char16_t* RegexPositionOf(RegexWord word) { return reinterpret_cast<const char16_t*>(word); }

// The plain machine's hooks: no shortcut is ever taken.
class RegexNoShortcuts {
public:
    RegexNoShortcuts(const RegexPattern&, RegexMatch&, const char16_t*, std::size_t) {}
    bool EnterFirst(RegexCursor&) { return true; }
    bool EnterNext(RegexCursor&) { return true; }
    bool TakeRun(RegexCursor&, std::uint32_t, bool&) { return false; }
    void GiveBack(RegexCursor&) {}
};

class RegexShortcuts {
public:
    // `base` is the text searched (the folded copy when case does not count),
    // base[length] its terminator.
    RegexShortcuts(const RegexPattern& pattern, RegexMatch& m, const char16_t* base, std::size_t length)
        : pattern_(pattern), m_(m), base_(base), end_(static_cast<std::ptrdiff_t>(length)) {}

    // Enter at the leading text, at the first start and after each NextStart
    // (c.start the next start, instruction 0): goes to the next start where
    // the leading text occurs, past instruction 0 and the leading literals,
    // which are known to pass there. False when no start is left (the last
    // one tried is then the unit before the terminator, as the plain machine
    // leaves it) or the bottom entry cannot be pushed.
    bool EnterFirst(RegexCursor& c) { return pattern_.lead.length == 0 || end_ == 0 || EnterAtLead(c); }
    bool EnterNext(RegexCursor& c) {
        if (pattern_.lead.length != 0) return EnterAtLead(c);
        if (!NoMatchFrom(c.start - base_)) return true;
        NoStartLeft(c);
        return false;
    }

    // Take a run, at the PushSlot of loop slot `slot`: true when the loop is
    // a single-unit one and its turns were taken in one step (pushed then
    // tells whether the frame could be saved); false leaves the PushSlot to
    // the interpreter.
    bool TakeRun(RegexCursor& c, std::uint32_t slot, bool& pushed) {
        const RegexLoopSite* site = pattern_.LoopOfSlot(slot);
        if (site == nullptr || !site->singleUnit) return false;
        // All turns at once: turn t starts at p0 + t; the last one's atom
        // fails and its PopSlot leaves the slot at the start of the turn
        // before (a turn's tail leaves the slot at its start).
        const std::ptrdiff_t p0 = c.q - base_;
        const RegexWord slotBefore = m_.slots.data[slot];
        const std::ptrdiff_t turns = RunLength(*site, p0);
        c.a = site->Exit();
        // No turns: the one turn fails and undoes itself. Every turn but the
        // first known to fail on the after-text: only the first is given
        // back, with the slot as it was.
        if (turns == 0 || AfterAbsent(*site, p0 + 1, p0 + turns)) return true;
        pushed = m_.PushEntry(slotBefore) && m_.PushEntry(RegexWordOf(c.q)) &&
                 m_.PushEntry(static_cast<RegexWord>(turns - 1)) && m_.PushEntry(site->TurnChoice());
        c.q += turns;
        m_.slots.data[slot] = RegexWordOf(c.q - 1);
        return true;
    }

    // Give back, after a failure popped c.a: when that is the choice point of
    // a run taken in one step, resumes at the loop's exit after the highest
    // turn held, or the highest one where the after-text occurs; turn 0
    // always, so the marks after the loop run.
    void GiveBack(RegexCursor& c) {
        const RegexLoopSite* site = RunFrameSite(c.a);
        if (site != nullptr) GiveBackTurns(c, *site);
    }

private:
    // The turns of a single-unit loop that may still be given back, held on
    // the stack as three entries under the loop's choice point (its
    // PopPosition, which the plain machine leaves once per turn). Turn t began
    // at runStart + t; the plain machine would have pushed, for each turn, the
    // slot as it was, the turn's start and the choice point.
    struct RunFrame {
        RegexWord slotBefore;  // the slot before the loop: what giving back turn 0 restores
        RegexWord runStart;    // where turn 0 began
        RegexWord highestTurn; // the highest turn still held
        static constexpr std::uint32_t kEntries = 3;
    };

    bool EnterAtLead(RegexCursor& c);
    void NoStartLeft(RegexCursor& c);
    void GiveBackTurns(RegexCursor& c, const RegexLoopSite& site);
    const RegexLoopSite* RunFrameSite(std::uint32_t a) const;

    // The first start at or after s where the leading text occurs, or -1.
    std::ptrdiff_t NextLeadStart(std::ptrdiff_t s) const;
    // Whether no start from s on can match (see the .cpp).
    bool NoMatchFrom(std::ptrdiff_t s) const;
    // How many turns the loop's atom takes from offset p0.
    std::ptrdiff_t RunLength(const RegexLoopSite& site, std::ptrdiff_t p0) const;
    // Whether the loop's after-text is known to occur nowhere in [low, high].
    bool AfterAbsent(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) const;
    // The last offset in [low, high] where the loop's after-text occurs, or -1.
    std::ptrdiff_t LastAfter(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high);
    // Records that the loop's after-text occurs nowhere in [low, high].
    void NoteAfterAbsent(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high);

    const RegexPattern& pattern_;
    RegexMatch& m_;
    const char16_t* base_;
    std::ptrdiff_t end_;  // the terminator's offset
    // No leading text starts in [leadFreeLow_, leadFreeHigh_]; leadFirst_, when
    // not -1, is an occurrence right after.
    std::ptrdiff_t leadFreeLow_ = 0;
    std::ptrdiff_t leadFreeHigh_ = -1;
    std::ptrdiff_t leadFirst_ = -1;
    // Where the after-text of the loop with head afterSite_ is known absent.
    std::uint32_t afterSite_ = RegexPattern::kNone;
    std::ptrdiff_t afterFreeLow_ = 0;
    std::ptrdiff_t afterFreeHigh_ = -1;
};
