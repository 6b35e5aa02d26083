/*
 * Folds UTF-16 units to upper case by range arithmetic and builds ordinal name comparison on that
 * folding. The three-way compare and both equality forms go through the same mapping, so they
 * agree on which names match. Each unit maps to exactly one unit, so folding never changes a
 * length, and no state is kept between calls.
 */
#include "platform/registry_names.h"

namespace platform {

char16_t UpperCaseUnit(char16_t u) {
    auto minus = [](char16_t c, int d) { return static_cast<char16_t>(c - d); };
    if (u < 0x80) return (u >= u'a' && u <= u'z') ? minus(u, 0x20) : u;
    if (u < 0x100) {
        if (u == 0xB5) return 0x39C;                         // micro sign
        if (u == 0xFF) return 0x178;                         // y with diaeresis
        // U+00F7, the division sign, lies inside the lower-case run but has no upper-case partner.
        if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return minus(u, 0x20);
        return u;
    }
    if (u < 0x180) {
        // Pairs: upper case even below U+0138 and from U+014A, odd between.
        if (u == 0x131) return u'I';                         // dotless i
        if (u == 0x17F) return u'S';                         // long s
        if ((u >= 0x100 && u <= 0x12F) || (u >= 0x132 && u <= 0x137) ||
            (u >= 0x14A && u <= 0x177)) {
            // The even unit is the upper-case one here: U+0101 gives U+0100, and U+0100 stays.
            return (u & 1) ? minus(u, 1) : u;
        }
        if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) {
            // In these runs the odd unit is upper case, so U+013A gives U+0139.
            return (u & 1) ? u : minus(u, 1);
        }
        return u;
    }
    // Subtracting 0x20 from U+03C2 would give the unassigned U+03A2, so the next line folds it to
    // the ordinary capital sigma instead.
    if (u >= 0x3B1 && u <= 0x3CB && u != 0x3C2) return minus(u, 0x20);  // Greek
    if (u == 0x3C2) return 0x3A3;                                       // final sigma
    if (u == 0x3AC) return 0x386;
    if (u >= 0x3AD && u <= 0x3AF) return minus(u, 0x25);
    if (u == 0x3CC) return 0x38C;
    if (u == 0x3CD || u == 0x3CE) return minus(u, 0x3F);
    if (u >= 0x430 && u <= 0x44F) return minus(u, 0x20);  // Cyrillic
    if (u >= 0x450 && u <= 0x45F) return minus(u, 0x50);
    if ((u >= 0x460 && u <= 0x481) || (u >= 0x48A && u <= 0x4BF) || (u >= 0x4D0 && u <= 0x52F)) {
        return (u & 1) ? minus(u, 1) : u;
    }
    if (u >= 0x4C1 && u <= 0x4CE) return (u & 1) ? u : minus(u, 1);
    if (u == 0x4CF) return 0x4C0;
    if (u >= 0xFF41 && u <= 0xFF5A) return minus(u, 0x20);  // full-width Latin
    return u;
}

int CompareNamesIgnoringCase(const char16_t* a, std::size_t aLength, const char16_t* b,
                             std::size_t bLength) {
    std::size_t n = aLength < bLength ? aLength : bLength;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t ua = UpperCaseUnit(a[i]);
        char16_t ub = UpperCaseUnit(b[i]);
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    // All shared units matched, so the shorter name sorts first: "ab" before "ABC".
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

bool NamesEqualIgnoringCase(const char16_t* a, std::size_t aLength, const char16_t* b,
                            std::size_t bLength) noexcept {
    return aLength == bLength && CompareNamesIgnoringCase(a, aLength, b, bLength) == 0;
}

bool NamesEqualIgnoringCase(const char16_t* a, const char16_t* b) noexcept {
    for (;; ++a, ++b) {
        if (UpperCaseUnit(*a) != UpperCaseUnit(*b)) return false;
        // No other unit folds to zero, so a shorter string already differs at its terminator and
        // testing one side is enough to stop in time.
        if (*a == 0) return true;
    }
}

}  // namespace platform
