#pragma once
// The one case folding of the language: A to Z become a to z, every other
// unit stays. Patterns and texts are folded alike when case does not count.
#include <cstddef>

#include "regex/growable_array.h"

inline char16_t FoldRegexCase(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Copies text[0..length] (its terminator included) into `folded`, folded.
// False when the copy cannot be allocated.
[[nodiscard]] inline bool FoldRegexText(const char16_t* text, size_t length, GrowableArray<char16_t>& folded) {
    if (!folded.SetSize(length + 1)) return false;
    for (size_t i = 0; i <= length; ++i) folded.data[i] = FoldRegexCase(text[i]);
    return true;
}
