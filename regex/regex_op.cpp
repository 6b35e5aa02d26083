/*
 * Maps each instruction kind to a fixed string literal, which RegexProgramListing prints between
 * index and operand, so changing a spelling here changes the listing that tests compare.
 */
#include "regex/regex_op.h"

const char* RegexOpName(RegexOp op) {
    // Without a default case, compilers that check enum switches can warn when a new RegexOp has
    // no name here.
    switch (op) {
        case RegexOp::Nop: return "Nop";
        case RegexOp::SetGroupStart: return "SetGroupStart";
        case RegexOp::SetGroupEnd: return "SetGroupEnd";
        case RegexOp::Literal: return "Literal";
        case RegexOp::AnyChar: return "AnyChar";
        case RegexOp::InRanges: return "InRanges";
        case RegexOp::NotInRanges: return "NotInRanges";
        case RegexOp::Jump: return "Jump";
        case RegexOp::PushPosition: return "PushPosition";
        case RegexOp::PopPosition: return "PopPosition";
        case RegexOp::CallSub: return "CallSub";
        case RegexOp::Backtrack: return "Backtrack";
        case RegexOp::PushSlot: return "PushSlot";
        case RegexOp::PopSlot: return "PopSlot";
        case RegexOp::PositionToSlot: return "PositionToSlot";
        case RegexOp::DepthToSlot: return "DepthToSlot";
        case RegexOp::SlotToPosition: return "SlotToPosition";
        case RegexOp::SlotToDepth: return "SlotToDepth";
        case RegexOp::FailIfNoProgress: return "FailIfNoProgress";
        case RegexOp::BackReference: return "BackReference";
        case RegexOp::GiveUp: return "GiveUp";
        case RegexOp::NextStart: return "NextStart";
        case RegexOp::Accept: return "Accept";
        case RegexOp::PushGroupSpan: return "PushGroupSpan";
        case RegexOp::PopGroupSpan: return "PopGroupSpan";
    }
    // Reached when the value matches no enumerator, such as 5, which the enum's fixed 32-bit type
    // can hold; the listing's %s thus still gets a valid string.
    return "Unknown";
}
