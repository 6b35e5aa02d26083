/*
 * Maps a compile outcome to its spelling as a static literal, which the caller must not free.
 */
#include "regex/regex_status.h"

const char* RegexStatusName(RegexStatus status) {
    // With no default case, a value that matches none, such as 13 cast to the enum, falls out of
    // the switch to the last return.
    switch (status) {
        case RegexStatus::Ok: return "Ok";
        case RegexStatus::OutOfMemory: return "OutOfMemory";
        case RegexStatus::UnclosedBrace: return "UnclosedBrace";
        case RegexStatus::UnclosedParen: return "UnclosedParen";
        case RegexStatus::UnclosedBracket: return "UnclosedBracket";
        case RegexStatus::BadShorthand: return "BadShorthand";
        case RegexStatus::EmptyClass: return "EmptyClass";
        case RegexStatus::NoSuchGroup: return "NoSuchGroup";
        case RegexStatus::ReversedRange: return "ReversedRange";
        case RegexStatus::EmptyLoop: return "EmptyLoop";
        case RegexStatus::NullPattern: return "NullPattern";
        case RegexStatus::NestingTooDeep: return "NestingTooDeep";
        case RegexStatus::ProgramTooLarge: return "ProgramTooLarge";
    }
    return "Unknown";
}
