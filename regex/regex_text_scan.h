#pragma once
// Block-wise scans of UTF-16 text for the fast search: the text's terminator
// and occurrences of a run of literal code units, forwards and backwards.
// Positions are offsets from the text's start. Every scan reads only offsets
// up to `limit`, a position the caller knows to be readable (the terminator it
// was given); the text itself ends at its first zero, which may come earlier.
#include <cstddef>

// A run of nonzero code units, tested in a block first on three of them (the
// first, the middle and the last), then in full.
struct RegexNeedle {
    static constexpr std::size_t kMaxLength = 32;
    char16_t units[kMaxLength];
    std::size_t length = 0;  // 0: no needle
};

// The offset of the first zero at or after `from` (at most `limit`, which holds one).
std::ptrdiff_t FindRegexTerminator(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t limit);

// The first offset at or after `from` where the needle occurs before the
// text's first zero, or -1; then `terminator` receives that zero's offset.
std::ptrdiff_t FindRegexNeedleForward(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t limit,
                                      const RegexNeedle& needle, std::ptrdiff_t& terminator);

// The last offset in [low, high] where the needle occurs (a zero in between
// never matches), or -1.
std::ptrdiff_t FindRegexNeedleBackward(const char16_t* text, std::ptrdiff_t low, std::ptrdiff_t high,
                                       std::ptrdiff_t limit, const RegexNeedle& needle);

// One pass from `from` to the terminator: its offset, the first occurrence of
// `forward` and the last occurrence of `backward` at or after `from` (-1 for
// none, or for an empty needle).
struct RegexSurvey {
    std::ptrdiff_t terminator = -1;
    std::ptrdiff_t firstForward = -1;
    std::ptrdiff_t lastBackward = -1;
};
RegexSurvey SurveyRegexText(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t limit,
                            const RegexNeedle& forward, const RegexNeedle& backward);
