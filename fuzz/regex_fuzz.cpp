// Fuzz target: compile any pattern in both case modes and search a text with it.
//
// Input: pattern bytes, a zero byte, text bytes; each byte is one UTF-16 code
// unit (Latin-1), which keeps the fuzzer's mutations meaningful.
//
// Bounds: the matcher backtracks, so a pattern with nested or repeated loops
// takes exponential time in the text's length. The pattern is cut to 64 units
// and the text to the length n at which (b + 1)^n stays within 2^14, where b
// counts the pattern's branching characters ('*', '+', '?', '|', '!' and
// backslash shorthands). Each text unit is taken by one of at most b + 1
// branches, so this roughly caps a search at 2^14 paths per start position: a
// search that still runs for seconds is a finding (an input that never ends).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/wide_string.h"
#include "regex/regex_match.h"
#include "regex/regex_pattern.h"

namespace {
constexpr std::size_t kMaxPatternUnits = 64;
constexpr std::size_t kMaxTextUnits = 256;
constexpr double kPathBudgetBits = 14;

std::size_t TextBound(const WideString& pattern) {
    std::size_t branches = 0;
    for (char16_t c : pattern) {
        if (c == u'*' || c == u'+' || c == u'?' || c == u'|' || c == u'!' || c == u'\\') ++branches;
    }
    if (branches == 0) return kMaxTextUnits;
    const double n = kPathBudgetBits / std::log2(static_cast<double>(branches) + 1);
    return n >= kMaxTextUnits ? kMaxTextUnits : static_cast<std::size_t>(n);
}

bool Within(const WideString& text, const char16_t* p) {
    return p >= text.c_str() && p <= text.c_str() + text.size();
}

struct Outcome {
    bool matched = false;
    std::ptrdiff_t start = -1;
    std::ptrdiff_t end = -1;
    std::vector<std::ptrdiff_t> groups;
    bool operator==(const Outcome& other) const {
        return matched == other.matched && start == other.start && end == other.end && groups == other.groups;
    }
};

std::ptrdiff_t Offset(const WideString& text, const char16_t* p) { return p == nullptr ? -1 : p - text.c_str(); }

// Searches from `from` and checks that every reported position lies in the text.
Outcome SearchChecked(const RegexPattern& pattern, const WideString& text, const char16_t* from,
                      const char16_t** next) {
    RegexMatch match(16);
    Outcome outcome;
    outcome.matched = pattern.Search(from, &match, next);
    if (!outcome.matched) return outcome;
    FUZZ_CHECK(Within(text, match.matchStart) && Within(text, match.matchEnd));
    FUZZ_CHECK(match.matchStart <= match.matchEnd);
    FUZZ_CHECK(match.GroupCount() == pattern.groupCount);
    outcome.start = Offset(text, match.matchStart);
    outcome.end = Offset(text, match.matchEnd);
    for (std::uint32_t g = 0; g < match.GroupCount(); ++g) {
        const RegexSpan span = match.Group(g);
        if (span.start != nullptr && span.end != nullptr) {
            FUZZ_CHECK(Within(text, span.start) && Within(text, span.end));
            FUZZ_CHECK(span.start <= span.end);
        }
        outcome.groups.push_back(Offset(text, span.start));
        outcome.groups.push_back(Offset(text, span.end));
    }
    return outcome;
}

void RunMode(const WideString& patternText, const WideString& text, std::int32_t caseSensitive) {
    RegexPattern pattern;
    const RegexStatus status = pattern.Compile(patternText.c_str(), caseSensitive);
    FUZZ_CHECK(static_cast<std::int32_t>(status) >= 0 &&
               static_cast<std::int32_t>(status) <= static_cast<std::int32_t>(RegexStatus::ProgramTooLarge));
    if (status != RegexStatus::Ok) {
        // A failed compile must never be searched into a match.
        RegexMatch match(16);
        FUZZ_CHECK(!pattern.Search(text.c_str(), &match, nullptr));
        return;
    }
    // Walk the matches one after another, as a caller scanning a text does.
    const char16_t* from = text.c_str();
    Outcome first;
    for (int i = 0; i < 8 && from != nullptr; ++i) {
        const char16_t* next = nullptr;
        const Outcome outcome = SearchChecked(pattern, text, from, &next);
        if (i == 0) first = outcome;
        if (!outcome.matched) break;
        FUZZ_CHECK(next != nullptr && Within(text, next));
        if (next == from || *next == u'\0') break;
        from = next;
    }
    // The same search again gives the same answer: Search only reads the pattern.
    FUZZ_CHECK(SearchChecked(pattern, text, text.c_str(), nullptr) == first);
    if (caseSensitive == 0) {
        // Folding the text ourselves changes nothing in a case-insensitive search.
        WideString lower = text;
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
        }
        FUZZ_CHECK(SearchChecked(pattern, lower, lower.c_str(), nullptr) == first);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t split = 0;
    while (split < size && data[split] != 0) ++split;
    WideString patternText(data, data + (split < kMaxPatternUnits ? split : kMaxPatternUnits));
    const std::size_t textStart = split < size ? split + 1 : size;
    std::size_t textLength = size - textStart;
    const std::size_t bound = TextBound(patternText);
    if (textLength > bound) textLength = bound;
    WideString text;
    for (std::size_t i = 0; i < textLength && data[textStart + i] != 0; ++i) text.push_back(data[textStart + i]);
    RunMode(patternText, text, 1);
    RunMode(patternText, text, 0);
    return 0;
}
