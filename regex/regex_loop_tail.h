#pragma once
// The end of a greedy loop's turn: "FailIfNoProgress k; PositionToSlot k;
// Jump g", where g is the loop's own head "PushSlot k; PositionToSlot k".
//
// Its PositionToSlot leaves slot k alone. The next turn's PushSlot then saves
// where this turn began, so when the rest fails back into this turn, the
// progress check compares with this turn's own start. Storing the end here
// would hand that check the end of the path already taken: an alternative of
// the turn that consumes nothing would pass it, start the same turn again,
// and the loop would turn forever ("{a|{}}*c" on "a"). The turn that follows
// stores its own start at g+1, so nothing else reads the value.
#include <cstddef>

#include "regex/regex_instruction.h"

inline bool IsGreedyLoopTail(const RegexInstruction* code, std::size_t size, std::size_t a) {
    if (a == 0 || a + 1 >= size) return false;
    const std::uint32_t k = code[a].operand;
    if (code[a - 1].kind != RegexOp::FailIfNoProgress || code[a - 1].operand != k) return false;
    if (code[a + 1].kind != RegexOp::Jump) return false;
    const std::size_t g = code[a + 1].operand;
    return g + 1 < size && code[g].kind == RegexOp::PushSlot && code[g].operand == k &&
           code[g + 1].kind == RegexOp::PositionToSlot && code[g + 1].operand == k;
}
