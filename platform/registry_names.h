#pragma once
// Names compared without regard to case, the way the registry compares key and
// value names: unit by unit after mapping each unit to upper case (ordinal, no
// linguistic rules). The registrar compares its keywords and replacement names
// the same way, so both builds behave alike.
//
// The mapping covers the simple one-to-one upper-case pairs of Basic Latin,
// Latin-1, Latin Extended-A, Greek, Cyrillic and the full-width Latin letters;
// every other unit maps to itself.
#include <cstddef>
#include <vector>

#include "platform/wide_string.h"

namespace platform {

char16_t UpperCaseUnit(char16_t unit);

// <0, 0 or >0 as `a` sorts before, with or after `b` in ordinal upper-case order.
int CompareNamesIgnoringCase(const char16_t* a, std::size_t aLength, const char16_t* b,
                             std::size_t bLength);

bool NamesEqualIgnoringCase(const char16_t* a, std::size_t aLength, const char16_t* b,
                            std::size_t bLength) noexcept;

// Zero-terminated forms.
bool NamesEqualIgnoringCase(const char16_t* a, const char16_t* b) noexcept;

// The levels of a key path, `\` separating them (repeated and trailing
// separators ignored; null is no level); false for a path that starts with a
// separator.
bool SplitRegistryPath(const char16_t* name, std::vector<WideString>& levels);

}  // namespace platform
