#pragma once
// A backslash followed by one of these letters compiles as if the row's
// replacement stood in the pattern in its place. Rows are tried in order and
// the letter is compared exactly.

struct RegexShorthand {
    char16_t letter;
    const char16_t* replacement;
};

constexpr int kShorthandCount = 9;
extern const RegexShorthand ShorthandTable[kShorthandCount];
