#include "regex/regex_unit_search.h"

#include <cstring>

std::ptrdiff_t FindRegexUnit(const char16_t* text, std::ptrdiff_t first, std::ptrdiff_t last, char16_t unit) {
    const int wanted = unit & 0xFF;
    if (wanted == 0) {
        // The byte scan would stop at every ASCII unit's high byte.
        for (std::ptrdiff_t i = first; i <= last; ++i) {
            if (text[i] == unit) return i;
        }
        return last + 1;
    }
    // A hit in a unit's other byte (or in another unit with the same low byte)
    // is told apart by comparing the whole unit; this holds whatever the byte order.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t offset = static_cast<std::size_t>(first) * 2;
    const std::size_t end = static_cast<std::size_t>(last + 1) * 2;
    while (offset < end) {
        const void* hit = std::memchr(bytes + offset, wanted, end - offset);
        if (hit == nullptr) break;
        const std::ptrdiff_t i = (static_cast<const unsigned char*>(hit) - bytes) / 2;
        if (text[i] == unit) return i;
        offset = static_cast<std::size_t>(i + 1) * 2;
    }
    return last + 1;
}

