#include "regex/regex_text_scan.h"

namespace {

// Units tested together; the loops over a block have a fixed trip count so
// that the compiler turns them into vector compares.
constexpr std::ptrdiff_t kBlock = 32;

bool OccursAt(const char16_t* at, const RegexNeedle& needle) {
    // A mismatch (the terminator included) stops the comparison, so nothing
    // past the text's first zero is read.
    for (std::size_t k = 0; k < needle.length; ++k) {
        if (at[k] != needle.units[k]) return false;
    }
    return true;
}

// Whether some offset in [at, at + kBlock) may hold the needle: its first,
// middle and last units are there. Reads up to at + kBlock - 1 + length - 1.
bool BlockMayHold(const char16_t* at, const RegexNeedle& needle) {
    const std::size_t middle = needle.length / 2;
    const std::size_t last = needle.length - 1;
    const char16_t c0 = needle.units[0];
    const char16_t cm = needle.units[middle];
    const char16_t cl = needle.units[last];
    unsigned hit = 0;
    for (std::ptrdiff_t i = 0; i < kBlock; ++i) {
        hit |= static_cast<unsigned>(at[i] == c0) & static_cast<unsigned>(at[i + middle] == cm) &
               static_cast<unsigned>(at[i + last] == cl);
    }
    return hit != 0;
}

bool BlockHasZero(const char16_t* at) {
    unsigned hit = 0;
    for (std::ptrdiff_t i = 0; i < kBlock; ++i) hit |= static_cast<unsigned>(at[i] == 0);
    return hit != 0;
}

}  // namespace

std::ptrdiff_t FindRegexTerminator(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t limit) {
    std::ptrdiff_t i = from;
    while (limit - i >= kBlock && !BlockHasZero(text + i)) i += kBlock;
    while (i < limit && text[i] != 0) ++i;
    return i;
}

std::ptrdiff_t FindRegexNeedleForward(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t limit,
                                      const RegexNeedle& needle, std::ptrdiff_t& terminator) {
    const std::ptrdiff_t reach = kBlock + static_cast<std::ptrdiff_t>(needle.length);
    std::ptrdiff_t i = from;
    for (;;) {
        if (limit - i >= reach && !BlockHasZero(text + i) && !BlockMayHold(text + i, needle)) {
            i += kBlock;
            continue;
        }
        const std::ptrdiff_t stop = limit - i >= kBlock ? i + kBlock : limit + 1;
        for (; i < stop; ++i) {
            if (text[i] == 0) {
                terminator = i;
                return -1;
            }
            if (OccursAt(text + i, needle)) return i;
        }
    }
}

std::ptrdiff_t FindRegexNeedleBackward(const char16_t* text, std::ptrdiff_t low, std::ptrdiff_t high,
                                       std::ptrdiff_t limit, const RegexNeedle& needle) {
    const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(needle.length);
    if (high > limit - length) high = limit - length;  // the needle ends before the terminator
    std::ptrdiff_t i = high;
    while (i >= low) {
        // The block [i - kBlock + 1, i], tested whole when it lies above low.
        if (i - kBlock + 1 >= low && !BlockMayHold(text + (i - kBlock + 1), needle)) {
            i -= kBlock;
            continue;
        }
        const std::ptrdiff_t stop = i - kBlock + 1 >= low ? i - kBlock + 1 : low;
        for (; i >= stop; --i) {
            if (OccursAt(text + i, needle)) return i;
        }
    }
    return -1;
}

RegexSurvey SurveyRegexText(const char16_t* text, std::ptrdiff_t from, std::ptrdiff_t limit,
                            const RegexNeedle& forward, const RegexNeedle& backward) {
    RegexSurvey survey;
    const std::size_t longest = forward.length > backward.length ? forward.length : backward.length;
    const std::ptrdiff_t reach = kBlock + static_cast<std::ptrdiff_t>(longest);
    bool wantForward = forward.length != 0;
    const bool wantBackward = backward.length != 0;
    std::ptrdiff_t i = from;
    for (;;) {
        if (limit - i >= reach && !BlockHasZero(text + i) &&
            !(wantForward && BlockMayHold(text + i, forward)) &&
            !(wantBackward && BlockMayHold(text + i, backward))) {
            i += kBlock;
            continue;
        }
        const std::ptrdiff_t stop = limit - i >= kBlock ? i + kBlock : limit + 1;
        for (; i < stop; ++i) {
            if (text[i] == 0) {
                survey.terminator = i;
                return survey;
            }
            if (wantForward && OccursAt(text + i, forward)) {
                survey.firstForward = i;
                wantForward = false;
            }
            if (wantBackward && OccursAt(text + i, backward)) survey.lastBackward = i;
        }
    }
}
