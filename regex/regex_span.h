#pragma once
// Where a capture group matched: [start, end) in the searched text. Both are
// null for a group that took no part in the match.

struct RegexSpan {
    const char16_t* start = nullptr;
    const char16_t* end = nullptr;
};
