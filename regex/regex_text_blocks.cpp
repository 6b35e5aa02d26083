/*
 * Skips whole blocks of starts that cannot hold the pair; finding the exact start, and testing a
 * tail shorter than a block, is left to the caller.
 */
#include "regex/regex_text_blocks.h"

#include <cstdint>

std::ptrdiff_t SkipRegexBlocksWithoutPair(const char16_t* a, const char16_t* b, std::ptrdiff_t p,
                                          std::ptrdiff_t last, char16_t u, char16_t v) {
    for (; p + kRegexTextBlock - 1 <= last; p += kRegexTextBlock) {
        std::uint16_t any = 0;
        for (std::ptrdiff_t k = 0; k < kRegexTextBlock; ++k) {
            // Negating 1 in 16 bits gives 0xFFFF, negating 0 gives 0.
            any |= static_cast<std::uint16_t>(-static_cast<std::uint16_t>((a[p + k] == u) & (b[p + k] == v)));
        }
        if (any != 0) break;
    }
    return p;
}
