#pragma once
#include <cstdint>

// Column of the message table that holds the texts of a language: the place of
// the code in the fixed list of 27 ("en" is 1), by exact comparison of the whole
// code. A code outside the list (the empty code, capitals and padding included)
// selects the English column: a user whose code names no column reads English.
std::int32_t LanguageColumn(const char16_t* code);

// Whether the code is one of the 27 of the list.
bool IsListedLanguage(const char16_t* code);

// Whether the language's texts read right to left ("ar" and "he"), so that the
// box showing them reads and aligns that way.
bool IsRightToLeftLanguage(const char16_t* code);

constexpr std::int32_t kEnglishColumn = 1;
constexpr std::int32_t kLanguageColumnCount = 27;
