#pragma once
// Scans of UTF-16 text for runs of literal code units, for the fast search.
// Positions are offsets from the text's start; the caller gives the highest
// offset at which the run may start (its last unit still before the text's
// end), so nothing past the end is read.
#include <cstddef>

// A run of nonzero code units and the unit a scan looks for first: one whose
// low byte is not zero and, among those, one that ordinary text (markup,
// lower-case words) holds rarely.
struct RegexNeedle {
    static constexpr std::size_t kMaxLength = 32;
    char16_t units[kMaxLength];
    std::size_t length = 0;  // 0: no needle
    std::size_t anchor = 0;
    // Where the anchor unit stands in the needle, last first (anchor is the
    // last): a hit on that unit may be any of them.
    std::size_t copies[kMaxLength];
    std::size_t copyCount = 0;
};

// Sets needle.anchor for the units it holds.
void ChooseRegexNeedleAnchor(RegexNeedle& needle);

// The first offset in [from, last] where the needle occurs, or -1.
std::ptrdiff_t FindRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                               const RegexNeedle& needle);

// The last offset in [from, last] where the needle occurs, or -1.
std::ptrdiff_t FindLastRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                                   const RegexNeedle& needle);

// One forward pass over [from, last] that keeps the needle's last occurrence
// and, for a second needle with the same anchor unit, its first occurrence
// among the starts the pass looked at: [otherFrom, otherLast], which lies
// within [0, otherFits] (otherFrom > otherLast when there are none).
struct RegexPairScan {
    std::ptrdiff_t last = -1;
    std::ptrdiff_t otherFirst = -1;
    std::ptrdiff_t otherFrom = 0;
    std::ptrdiff_t otherLast = -1;
};
RegexPairScan ScanRegexNeedles(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                               const RegexNeedle& needle, const RegexNeedle& other, std::ptrdiff_t otherFits);

// Units that FindLastRegexNeedle compares one by one, backwards from `last`,
// before a forward byte scan takes over for the rest.
constexpr std::ptrdiff_t kRegexBackwardReach = 4096;
