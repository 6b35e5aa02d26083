#pragma once
// Outcome of compiling a pattern. The first error ends the compile.
#include <cstdint>

enum class RegexStatus : std::int32_t {
    Ok = 0,
    OutOfMemory = 1,      // no memory for the folded copy or for the program
    UnclosedBrace = 2,    // '{' without its '}'
    UnclosedParen = 3,    // '(' without its ')'
    UnclosedBracket = 4,  // a class without its ']', or a range without its upper bound
    BadShorthand = 5,     // a shorthand's replacement did not compile
    EmptyClass = 6,       // "[]" or "[^]"
    NoSuchGroup = 7,      // a back-reference to a group not yet opened
    ReversedRange = 8,    // a range whose upper bound is below its lower bound
    EmptyLoop = 9,        // a loop on an atom that may match empty
    NullPattern = 10,     // no pattern at all
    NestingTooDeep = 11,  // groups, negations and shorthands nest deeper than kRegexMaxNesting
    ProgramTooLarge = 12, // the compile would emit more than kRegexMaxEmitted instructions
};

// "Ok", "EmptyLoop", ...; "Unknown" for a value outside the list.
const char* RegexStatusName(RegexStatus status);
