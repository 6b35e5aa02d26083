#pragma once
// The instruction kinds of a compiled program. The codes are part of the
// program's printed form; no other codes are ever emitted.
#include <cstdint>

enum class RegexOp : std::uint32_t {
    Nop = 0,
    SetGroupStart = 1,
    SetGroupEnd = 2,
    Literal = 3,
    AnyChar = 4,
    InRanges = 7,
    NotInRanges = 8,
    Jump = 13,
    PushPosition = 14,
    PopPosition = 15,
    CallSub = 16,
    Backtrack = 17,
    PushSlot = 20,
    PopSlot = 21,
    PositionToSlot = 22,
    DepthToSlot = 23,
    SlotToPosition = 24,
    SlotToDepth = 25,
    FailIfNoProgress = 26,
    BackReference = 27,
    GiveUp = 28,
    NextStart = 29,
    Accept = 30,
    PushGroupSpan = 31,
    PopGroupSpan = 32,
};

// "Nop", "CallSub", ...; "Unknown" for a code outside the list.
const char* RegexOpName(RegexOp op);
