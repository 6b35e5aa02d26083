#pragma once
#include <cstdint>

// Column of the message table that holds the texts of a language: the place of
// the code in the fixed list of 27 ("en" is 1), by exact comparison of the whole
// code. A code outside the list (the empty code included) selects column 7.
std::int32_t LanguageColumn(const char16_t* code);

constexpr std::int32_t kEnglishColumn = 1;
constexpr std::int32_t kLanguageColumnCount = 27;
