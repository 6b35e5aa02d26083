#pragma once
// One instruction of a compiled program, addressed by its index.
#include <cstdint>

#include "regex/regex_op.h"

struct RegexInstruction {
    RegexOp kind;
    // By kind: an instruction index, a group number, a slot number, a UTF-16
    // code unit (0 for the end of the text), or 0.
    std::uint32_t operand;
};

// Whether `unit` lies in one of the ranges of the InRanges or NotInRanges at
// code[a]: pairs of bounds from a + 1 up to its operand, the next instruction.
inline bool RegexUnitInRanges(const RegexInstruction* code, std::uint32_t a, char16_t unit) {
    for (std::uint32_t i = a + 1; i + 1 < code[a].operand; i += 2) {
        if (code[i].operand <= unit && unit <= code[i + 1].operand) return true;
    }
    return false;
}
