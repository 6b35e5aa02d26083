#pragma once
// Scans of UTF-16 text for runs of literal code units, for the search's
// shortcuts. Positions are offsets from the text's start; the caller gives the
// highest offset at which the run may start (its last unit still before the
// text's end), so nothing past the end is read.
#include <cstddef>
#include <cstdint>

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
    std::uint8_t copies[kMaxLength];
    std::size_t copyCount = 0;
    // A second unit, unlike the anchor's, that a scan checks with it at their
    // fixed distance where the anchor unit alone stops it too often; equal to
    // anchor when the needle holds no other unit.
    std::size_t partner = 0;
};

// Sets needle.anchor for the units it holds.
void ChooseRegexNeedleAnchor(RegexNeedle& needle);

// Sets needle.partner (after its anchor is chosen): a unit whose pairing with
// the anchor, at their distance, does not occur in `avoid` where possible.
// The text a loop runs over holds the leading text wherever starts reach that
// loop, so the after-text's pair is chosen to be absent from the leading text.
void ChooseRegexNeedlePartner(RegexNeedle& needle, const RegexNeedle& avoid);

// The first offset in [from, last] where the needle occurs, or -1.
std::ptrdiff_t FindRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                               const RegexNeedle& needle);

// The last offset in [from, last] where the needle occurs (last, -1 if none).
// It scans blocks forwards, the nearest block to `last` first, each twice as
// long as the one before: every unit is looked at once, and a hit near `last`
// is found after a short block. When `other` is given and has the same anchor
// unit, the same pass keeps its first start (otherFirst, -1 if none) among the
// starts in [0, otherFits] whose anchor lies among the units scanned:
// [otherFrom, otherLast] (otherFrom > otherLast when there are none).
struct RegexLastScan {
    std::ptrdiff_t last = -1;
    std::ptrdiff_t otherFirst = -1;
    std::ptrdiff_t otherFrom = 0;
    std::ptrdiff_t otherLast = -1;
};
RegexLastScan ScanLastRegexNeedle(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t last,
                                  const RegexNeedle& needle, const RegexNeedle* other, std::ptrdiff_t otherFits);
