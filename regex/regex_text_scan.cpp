#include "regex/regex_text_scan.h"

#include "regex/regex_text_blocks.h"
#include "regex/regex_unit_search.h"

namespace {

bool OccursAt(const char16_t* at, const RegexNeedle& needle) {
    for (std::size_t k = 0; k < needle.length; ++k) {
        if (at[k] != needle.units[k]) return false;
    }
    return true;
}

// How rarely text holds the unit: capitals and digits are rarer than
// lower-case letters, spaces, line breaks and markup. A zero low byte is
// avoided: the host's byte scan (regex_unit_search.h) cannot look for it.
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
    needle.partner = needle.anchor;
    needle.copyCount = 0;
    for (std::size_t k = needle.length; k-- > 0;) {
        if (needle.units[k] == needle.units[needle.anchor]) {
            needle.copies[needle.copyCount++] = static_cast<std::uint8_t>(k);
        }
    }
}

void ChooseRegexNeedlePartner(RegexNeedle& needle, const RegexNeedle& avoid) {
    const std::ptrdiff_t anchor = static_cast<std::ptrdiff_t>(needle.anchor);
    const char16_t unit = needle.units[anchor];
    const auto inAvoid = [&](std::ptrdiff_t k) {
        const std::ptrdiff_t distance = k - anchor;
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(avoid.length); ++i) {
            const std::ptrdiff_t j = i + distance;
            if (avoid.units[i] == unit && j >= 0 && j < static_cast<std::ptrdiff_t>(avoid.length) &&
                avoid.units[j] == needle.units[k]) {
                return true;
            }
        }
        return false;
    };
    // Absent from `avoid` first, then the rarer, then the farther from the anchor.
    needle.partner = needle.anchor;
    long best = -1;
    for (std::ptrdiff_t k = 0; k < static_cast<std::ptrdiff_t>(needle.length); ++k) {
        if (needle.units[k] == unit) continue;
        const std::ptrdiff_t distance = k > anchor ? k - anchor : anchor - k;
        const long score = (inAvoid(k) ? 0 : 1L << 20) + (Rarity(needle.units[k]) + 1) * 64L + distance;
        if (score > best) {
            best = score;
            needle.partner = static_cast<std::size_t>(k);
        }
    }
}

namespace {

// Calls visit(p) for every start p in [from, last] where the needle occurs, in
// order, until visit answers true. Each block of starts is first tested for
// the anchor and partner units at once (regex_text_blocks.h); only a block
// where both stand at their distance is looked at start by start.
template <typename Visit>
void ForEachPairStart(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last, const RegexNeedle& needle,
                      Visit visit) {
    const char16_t u = needle.units[needle.anchor];
    const char16_t v = needle.units[needle.partner];
    const char16_t* a = text + needle.anchor;
    const char16_t* b = text + needle.partner;
    const auto visitBlock = [&](std::ptrdiff_t low, std::ptrdiff_t high) {
        for (std::ptrdiff_t p = low; p <= high; ++p) {
            if (a[p] == u && b[p] == v && OccursAt(text + p, needle) && visit(p)) return true;
        }
        return false;
    };
    std::ptrdiff_t p = from;
    for (;;) {
        p = SkipRegexBlocksWithoutPair(a, b, p, last, u, v);
        if (p + kRegexTextBlock - 1 > last) break;
        if (visitBlock(p, p + kRegexTextBlock - 1)) return;
        p += kRegexTextBlock;
    }
    if (p <= last) visitBlock(p, last);
}

// Calls visit(i) for every unit index i in [first, last] where text[i] is
// `unit`, in order, until visit answers true.
template <typename Visit>
void ForEachUnit(const char16_t* text, std::ptrdiff_t first, std::ptrdiff_t last, char16_t unit, Visit visit) {
    for (std::ptrdiff_t i = FindRegexUnit(text, first, last, unit); i <= last;
         i = FindRegexUnit(text, i + 1, last, unit)) {
        if (visit(i)) return;
    }
}

// The starts that put one of the needle's copies of its anchor unit at i, the
// earliest first, within [from, last], where the needle occurs; stops at the
// first for which visit answers true.
template <typename Visit>
bool ForEachStartAt(const char16_t* text, std::ptrdiff_t i, std::ptrdiff_t from, std::ptrdiff_t last,
                    const RegexNeedle& needle, Visit visit) {
    for (std::size_t c = 0; c < needle.copyCount; ++c) {
        const std::ptrdiff_t p = i - static_cast<std::ptrdiff_t>(needle.copies[c]);
        if (p > last) break;
        if (p >= from && OccursAt(text + p, needle) && visit(p)) return true;
    }
    return false;
}

}  // namespace

std::ptrdiff_t FindRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                               const RegexNeedle& needle) {
    if (last < from) return -1;
    const std::ptrdiff_t anchor = static_cast<std::ptrdiff_t>(needle.anchor);
    std::ptrdiff_t found = -1;
    // Starts before `from` had their anchor before the units scanned, so every
    // start met here is at least `from`.
    ForEachUnit(text, from + anchor, last + anchor, needle.units[anchor], [&](std::ptrdiff_t i) {
        return ForEachStartAt(text, i, from, last, needle, [&](std::ptrdiff_t p) {
            found = p;
            return true;
        });
    });
    return found;
}

RegexLastScan ScanLastRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                                  const RegexNeedle& needle, const RegexNeedle* other, std::ptrdiff_t otherFits) {
    constexpr std::ptrdiff_t kFirstBlock = 64;
    constexpr std::ptrdiff_t kLongestBlock = std::ptrdiff_t{1} << 16;
    RegexLastScan scan;
    const std::ptrdiff_t anchor = static_cast<std::ptrdiff_t>(needle.anchor);
    const char16_t unit = needle.units[anchor];
    const bool both = other != nullptr && other->length != 0 && other->units[other->anchor] == unit;
    const auto noteOther = [&](std::ptrdiff_t i) {
        ForEachStartAt(text, i, 0, otherFits, *other, [&](std::ptrdiff_t p) {
            if (scan.otherFirst < 0 || p < scan.otherFirst) scan.otherFirst = p;
            return true;
        });
    };
    // The nearest units one by one, backwards: where the needle occurs densely
    // (a run of its own units), the first hit from the top is the answer.
    std::ptrdiff_t scannedLow = last + 1;  // lowest start of `needle` whose anchor was scanned
    const std::ptrdiff_t nearLow = last - kFirstBlock + 1 > from ? last - kFirstBlock + 1 : from;
    for (std::ptrdiff_t p = last; p >= nearLow && scan.last < 0; --p) {
        scannedLow = p;
        const std::ptrdiff_t i = p + anchor;
        if (text[i] != unit) continue;
        ForEachStartAt(text, i, from, last, needle, [&](std::ptrdiff_t start) {
            scan.last = start;
            return false;  // a later copy may give a later start
        });
        if (both) noteOther(i);
    }
    // Where the anchor unit stops the unit scan more than once per
    // kDenseUnits units of a block, the next blocks are tested by the pair.
    constexpr std::ptrdiff_t kDenseUnits = 128;
    const bool canPair = !both && needle.units[needle.partner] != unit;
    bool byPair = false;
    std::ptrdiff_t block = 2 * kFirstBlock;
    for (std::ptrdiff_t high = nearLow - 1; high >= from && scan.last < 0;) {
        const std::ptrdiff_t low = high - block + 1 > from ? high - block + 1 : from;
        if (byPair) {
            ForEachPairStart(text, low, high, needle, [&](std::ptrdiff_t p) {
                scan.last = p;
                return false;
            });
        } else {
            std::ptrdiff_t stops = 0;
            ForEachUnit(text, low + anchor, high + anchor, unit, [&](std::ptrdiff_t i) {
                ++stops;
                ForEachStartAt(text, i, low, high, needle, [&](std::ptrdiff_t p) {
                    scan.last = p;
                    return false;  // a later copy may give a later start
                });
                if (both) noteOther(i);
                return false;
            });
            byPair = canPair && stops * kDenseUnits > high - low + 1;
        }
        scannedLow = low;
        high = low - 1;
        if (block < kLongestBlock) block *= 2;
    }
    if (both && scannedLow <= last) {
        // Starts of `other` whose anchor lies among the units scanned.
        const std::ptrdiff_t otherAnchor = static_cast<std::ptrdiff_t>(other->anchor);
        scan.otherFrom = scannedLow + anchor - otherAnchor;
        if (scan.otherFrom < 0) scan.otherFrom = 0;
        scan.otherLast = last + anchor - otherAnchor;
        if (scan.otherLast > otherFits) scan.otherLast = otherFits;
        if (scan.otherFirst > scan.otherLast) scan.otherFirst = -1;
    }
    return scan;
}
