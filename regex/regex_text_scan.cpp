#include "regex/regex_text_scan.h"

#include <cstring>

namespace {

bool OccursAt(const char16_t* at, const RegexNeedle& needle) {
    for (std::size_t k = 0; k < needle.length; ++k) {
        if (at[k] != needle.units[k]) return false;
    }
    return true;
}

// How rarely text holds the unit: capitals and digits are rarer than
// lower-case letters, spaces, line breaks and markup. A zero low byte would
// make the byte scan stop at every ASCII unit's high byte.
int Rarity(char16_t unit) {
    if ((unit & 0xFF) == 0) return -1;
    if (unit >= u'A' && unit <= u'Z') return 4;
    if (unit >= u'0' && unit <= u'9') return 3;
    if (unit >= 0x80) return 2;
    if ((unit >= u'a' && unit <= u'z') || unit == u' ' || unit == u'\r' || unit == u'\n' || unit == u'<' ||
        unit == u'>' || unit == u'/' || unit == u'"' || unit == u'=') {
        return 0;
    }
    return 1;
}
}  // namespace

void ChooseRegexNeedleAnchor(RegexNeedle& needle) {
    // The last of the rarest: a scan that starts just after one occurrence
    // then begins past that occurrence's own copies of the unit.
    needle.anchor = 0;
    for (std::size_t k = 1; k < needle.length; ++k) {
        if (Rarity(needle.units[k]) >= Rarity(needle.units[needle.anchor])) needle.anchor = k;
    }
    needle.copyCount = 0;
    for (std::size_t k = needle.length; k-- > 0;) {
        if (needle.units[k] == needle.units[needle.anchor]) {
            needle.copies[needle.copyCount++] = static_cast<std::uint8_t>(k);
        }
    }
}

std::ptrdiff_t FindRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                               const RegexNeedle& needle) {
    if (last < from) return -1;
    const std::ptrdiff_t anchor = static_cast<std::ptrdiff_t>(needle.anchor);
    const char16_t unit = needle.units[anchor];
    if ((unit & 0xFF) == 0) {
        for (std::ptrdiff_t p = from; p <= last; ++p) {
            if (text[p + anchor] == unit && OccursAt(text + p, needle)) return p;
        }
        return -1;
    }
    // The anchor's low byte, found by the C library's byte scan over the
    // units' bytes; a hit in a unit's other byte (or in another unit with the
    // same low byte) is told apart by comparing the whole unit. This holds
    // whatever the byte order.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const int wanted = unit & 0xFF;
    std::size_t offset = static_cast<std::size_t>(from + anchor) * 2;
    const std::size_t end = static_cast<std::size_t>(last + anchor + 1) * 2;
    while (offset < end) {
        const void* hit = std::memchr(bytes + offset, wanted, end - offset);
        if (hit == nullptr) return -1;
        const std::ptrdiff_t i = (static_cast<const unsigned char*>(hit) - bytes) / 2;
        offset = static_cast<std::size_t>(i + 1) * 2;
        if (text[i] != unit) continue;
        // Every start that puts one of the unit's copies here, the earliest
        // first; earlier starts had their anchor among the units passed.
        for (std::size_t c = 0; c < needle.copyCount; ++c) {
            const std::ptrdiff_t p = i - static_cast<std::ptrdiff_t>(needle.copies[c]);
            if (p > last) break;
            if (OccursAt(text + p, needle)) return p;
        }
    }
    return -1;
}

std::ptrdiff_t FindLastRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                                   const RegexNeedle& needle) {
    constexpr std::ptrdiff_t kFirstBlock = 64;
    constexpr std::ptrdiff_t kLongestBlock = std::ptrdiff_t{1} << 16;
    std::ptrdiff_t block = kFirstBlock;
    for (std::ptrdiff_t high = last; high >= from;) {
        const std::ptrdiff_t low = high - block + 1 > from ? high - block + 1 : from;
        std::ptrdiff_t found = -1;
        for (std::ptrdiff_t p = low;;) {
            const std::ptrdiff_t hit = FindRegexNeedle(text, p, high, needle);
            if (hit < 0) break;
            found = hit;
            p = hit + 1;
        }
        if (found >= 0) return found;
        high = low - 1;
        if (block < kLongestBlock) block *= 2;
    }
    return -1;
}
