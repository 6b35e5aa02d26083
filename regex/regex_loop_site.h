#pragma once
// A greedy loop as the compiler lays out "X*" and the loop of "X+":
//   g PushSlot k, g+1 PositionToSlot k, g+2 PushPosition, g+3 CallSub g+7,
//   g+4 PopPosition, g+5 PopSlot k, g+6 Jump exit, g+7 X,
//   h FailIfNoProgress k, h+1 PositionToSlot k, h+2 Jump g, exit = h+3.
//
// The PositionToSlot at h+1 leaves slot k alone. The next turn's PushSlot then
// saves where this turn began, so when the rest fails back into this turn, the
// progress check compares with this turn's own start. Storing the end there
// would hand that check the end of the path already taken: an alternative of
// the turn that consumes nothing would pass it, start the same turn again, and
// the loop would turn forever ("{a|{}}*c" on "a"). The turn that follows
// stores its own start at g+1, so nothing else reads the value.
#include <cstdint>

#include "regex/regex_text_scan.h"

struct RegexLoopSite {
    std::uint32_t head = 0;  // g
    std::uint32_t slot = 0;  // k
    std::uint32_t tail = 0;  // h
    // X always consumes exactly one code unit: one Literal (not 0), AnyChar,
    // InRanges or NotInRanges.
    bool singleUnit = false;
    // For a single-unit loop: literal text that every way on from exit begins
    // with (group marks, Nops and jumps before it passed over), if any.
    RegexNeedle after;

    std::uint32_t Exit() const { return tail + 3; }
    std::uint32_t Atom() const { return head + 7; }
    // The choice point each turn leaves: the loop's PopPosition.
    std::uint32_t TurnChoice() const { return head + 4; }
};
