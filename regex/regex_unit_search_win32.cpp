#include "regex/regex_unit_search.h"

#include <cstdint>

namespace {

// Whether any of the kBlock units at `at` is `unit`: the compare masks ORed in
// 16-bit lanes, with no branch inside the block.
constexpr std::ptrdiff_t kBlock = 64;
bool BlockHolds(const char16_t* at, char16_t unit) {
    std::uint16_t any = 0;
    for (std::ptrdiff_t k = 0; k < kBlock; ++k) {
        any |= static_cast<std::uint16_t>(-static_cast<std::uint16_t>(at[k] == unit));
    }
    return any != 0;
}

}  // namespace

std::ptrdiff_t FindRegexUnit(const char16_t* text, std::ptrdiff_t first, std::ptrdiff_t last, char16_t unit) {
    std::ptrdiff_t i = first;
    for (; i + kBlock - 1 <= last; i += kBlock) {
        if (!BlockHolds(text + i, unit)) continue;
        for (std::ptrdiff_t k = i;; ++k) {
            if (text[k] == unit) return k;
        }
    }
    for (; i <= last; ++i) {
        if (text[i] == unit) return i;
    }
    return last + 1;
}

