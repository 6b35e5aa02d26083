#pragma once
// The pair scan's block loop (regex_text_scan.cpp): the few lines every unit
// of a scanned text passes through, in a file of its own so that the
// size-built release builds it for speed. Each block is tested in a form
// compilers turn into vector compares: the compare masks are ORed in 16-bit
// lanes, with no branch inside the block.
#include <cstddef>

constexpr std::ptrdiff_t kRegexTextBlock = 64;

// The first block start p' = p + n * kRegexTextBlock where, for some k in the
// block, a[p' + k] is u and b[p' + k] is v, or, when none is, the first p'
// whose block would reach past `last`.
std::ptrdiff_t SkipRegexBlocksWithoutPair(const char16_t* a, const char16_t* b, std::ptrdiff_t p,
                                          std::ptrdiff_t last, char16_t u, char16_t v);
