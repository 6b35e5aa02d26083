#pragma once
// The printed form of a compiled program, one line per instruction:
// "0 CallSub 2\n1 NextStart 0\n...". `pelmo regex compile` prints it and the
// compiler's tests compare it, so it is part of the program's contract.
#include <string>

#include "regex/regex_pattern.h"

std::string RegexProgramListing(const RegexPattern& pattern);
