#pragma once
// The block loops of the text scans (regex_text_scan.cpp): the few lines every
// unit of a scanned text passes through, in a file of their own so that the
// size-built release builds them for speed. Each block is tested in a form
// compilers turn into vector compares: the compare masks are ORed in 16-bit
// lanes, with no branch inside the block.
#include <cstddef>

constexpr std::ptrdiff_t kRegexTextBlock = 64;

// The first i' = i + n * kRegexTextBlock such that the block at i' holds
// `unit` somewhere in text[i', i' + kRegexTextBlock), or, when none does, the
// first i' whose block would reach past `last`.
std::ptrdiff_t SkipRegexBlocksWithout(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t last, char16_t unit);

// The same for a pair: the first block start p' from p on where, for some k
// in the block, a[p' + k] is u and b[p' + k] is v, testing starts up to `last`.
std::ptrdiff_t SkipRegexBlocksWithoutPair(const char16_t* a, const char16_t* b, std::ptrdiff_t p,
                                          std::ptrdiff_t last, char16_t u, char16_t v);
