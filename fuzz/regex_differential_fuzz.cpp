// Fuzz target: the search with its shortcuts against the plain machine. Any
// pattern, in both case modes, over the same text: Search (with and without
// the text's length) must give what SearchPlain gives, whether it matched,
// matchStart, matchEnd, next and every group span, after a failed search too,
// and so must each later search that starts where the one before ended.
//
// Input: pattern bytes, a zero byte, text bytes; each byte is one UTF-16 code
// unit (Latin-1). In the text, byte 0x01 followed by two bytes n and c stands
// for the unit c repeated 64 * (n + 1) times, so short inputs reach long runs
// of one character (up to 16 KiB a run, 64 KiB of text).
//
// Bounds: the plain machine backtracks, so time grows with the text as a
// power of the pattern's branch points ('*', '+', '?', '|', '!', and those of
// the shorthands' replacements). With at most one, a text up to 64 KiB, cut
// where the starts that can open a match (those where the pattern's leading
// text occurs, or all) times the length pass 2^20: a loop tried from every
// start takes time in the square of the length. With b of them, which may
// nest, the length n at which (b + 1)^n stays within 2^14.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/wide_string.h"
#include "regex/regex_match.h"
#include "regex/regex_pattern.h"
#include "regex/regex_shorthand_table.h"

namespace {
constexpr std::size_t kMaxPatternUnits = 64;
constexpr std::size_t kMaxTextUnits = 65536;
constexpr std::size_t kStartsTimesLength = std::size_t{1} << 20;
constexpr std::size_t kRunUnit = 64;
constexpr int kSearchesPerMode = 4;

bool IsBranch(char16_t c) { return c == u'*' || c == u'+' || c == u'?' || c == u'|' || c == u'!'; }

// A shorthand counts with the branch points of its replacement ("\w" holds a loop).
std::size_t ShorthandBranches(char16_t letter) {
    for (const RegexShorthand& row : ShorthandTable) {
        if (row.letter != letter) continue;
        std::size_t branches = 0;
        for (const char16_t* c = row.replacement; *c != 0; ++c) branches += IsBranch(*c) ? 1 : 0;
        return branches;
    }
    return 0;
}

std::size_t TextBound(const WideString& pattern) {
    std::size_t branches = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (IsBranch(pattern[i])) ++branches;
        if (pattern[i] == u'\\' && i + 1 < pattern.size()) branches += ShorthandBranches(pattern[++i]);
    }
    if (branches <= 1) return kMaxTextUnits;
    const double n = 14 / std::log2(static_cast<double>(branches) + 1);
    return n >= 256 ? 256 : static_cast<std::size_t>(n);
}

WideString DecodeText(const std::uint8_t* data, std::size_t size, std::size_t bound) {
    WideString text;
    for (std::size_t i = 0; i < size && text.size() < bound; ++i) {
        if (data[i] == 0) break;
        if (data[i] == 1 && i + 2 < size && data[i + 2] != 0) {
            const std::size_t run = kRunUnit * (static_cast<std::size_t>(data[i + 1]) + 1);
            text.append(run < bound - text.size() ? run : bound - text.size(), data[i + 2]);
            i += 2;
        } else {
            text.push_back(data[i]);
        }
    }
    return text;
}

// One search described completely, as offsets in the caller's text.
std::string Describe(const WideString& text, bool matched, const RegexMatch& match, const char16_t* next) {
    const auto at = [&text](const char16_t* p) {
        if (p == nullptr) return std::string("-");
        FUZZ_CHECK(p >= text.c_str() && p <= text.c_str() + text.size());
        return std::to_string(p - text.c_str());
    };
    std::string out = matched ? "match" : "nomatch";
    out += " " + at(match.matchStart) + " " + at(match.matchEnd) + " " + at(next);
    for (std::uint32_t n = 0; n < match.GroupCount(); ++n) {
        out += " " + at(match.Group(n).start) + " " + at(match.Group(n).end);
    }
    return out;
}

// The text up to where the starts that can open a match, times the length, pass the budget.
WideString CutForStarts(const RegexPattern& pattern, const WideString& text) {
    const RegexNeedle& lead = pattern.lead;
    std::size_t starts = 0;
    for (std::size_t n = 0; n < text.size(); ++n) {
        bool opens = true;
        for (std::size_t k = 0; opens && k < lead.length; ++k) {
            const char16_t c = n + k < text.size() ? text[n + k] : 0;
            const char16_t folded = pattern.caseSensitive == 0 && c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
            opens = folded == lead.units[k];
        }
        if (opens) ++starts;
        if (starts * (n + 1) > kStartsTimesLength) return text.substr(0, n);
    }
    return text;
}

void RunMode(const WideString& patternText, const WideString& whole, std::int32_t caseSensitive) {
    RegexPattern pattern;
    if (pattern.Compile(patternText.c_str(), caseSensitive) != RegexStatus::Ok) return;
    const WideString text = CutForStarts(pattern, whole);
    const char16_t* from = text.c_str();
    for (int i = 0; i < kSearchesPerMode && from != nullptr; ++i) {
        const std::size_t length = text.size() - static_cast<std::size_t>(from - text.c_str());
        RegexMatch plainMatch(16);
        const char16_t* plainNext = nullptr;
        const bool plainMatched = pattern.SearchPlain(from, &plainMatch, &plainNext);
        const std::string plain = Describe(text, plainMatched, plainMatch, plainNext);

        RegexMatch match(16);
        const char16_t* next = nullptr;
        bool matched = pattern.Search(from, &match, &next);
        FUZZ_CHECK(Describe(text, matched, match, next) == plain);
        matched = pattern.Search(from, length, &match, &next);
        FUZZ_CHECK(Describe(text, matched, match, next) == plain);

        if (!plainMatched || plainNext == nullptr || plainNext == from || *plainNext == 0) break;
        from = plainNext;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t split = 0;
    while (split < size && data[split] != 0) ++split;
    const WideString patternText(data, data + (split < kMaxPatternUnits ? split : kMaxPatternUnits));
    const std::size_t textStart = split < size ? split + 1 : size;
    const WideString text = DecodeText(data + textStart, size - textStart, TextBound(patternText));
    RunMode(patternText, text, 1);
    RunMode(patternText, text, 0);
    return 0;
}
