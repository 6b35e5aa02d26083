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
