#pragma once
// Small helpers shared by the regex tests: ASCII-to-UTF-16, an exact heap copy
// of a text, and the printed result of a search (the form the pelmo tool
// prints). The printed form of a program is the engine's own
// (regex/regex_listing.h).
#include <memory>
#include <string>

#include "platform/wide_string.h"
#include "regex/regex_listing.h"
#include "regex/regex_pattern.h"

inline WideString U16(const std::string& ascii) { return WideString(ascii.begin(), ascii.end()); }

// The text on the heap with nothing after its terminator, so that a read past
// the terminator is caught by AddressSanitizer.
inline std::unique_ptr<char16_t[]> ExactText(const WideString& text) {
    std::unique_ptr<char16_t[]> copy(new char16_t[text.size() + 1]);
    for (size_t i = 0; i < text.size(); ++i) copy[i] = text[i];
    copy[text.size()] = 0;
    return copy;
}

// "match 3 65\ngroup 0 17 50\nnext 65\n" or "nomatch 29\nnext 29\n".
inline std::string DescribeSearch(const RegexPattern& pattern, const char16_t* text, RegexMatch& match) {
    const char16_t* next = nullptr;
    const bool matched = pattern.Search(text, &match, &next);
    const auto at = [text](const char16_t* p) { return std::to_string(p - text); };
    std::string out;
    if (matched) {
        out = "match " + at(match.matchStart) + " " + at(match.matchEnd) + "\n";
        for (std::uint32_t n = 0; n < match.GroupCount(); ++n) {
            const RegexSpan span = match.Group(n);
            out += "group " + std::to_string(n) + " ";
            out += span.start && span.end ? at(span.start) + " " + at(span.end) : std::string("- -");
            out += "\n";
        }
    } else {
        out = "nomatch " + (match.matchEnd ? at(match.matchEnd) : std::string("-")) + "\n";
    }
    out += "next " + (next ? at(next) : std::string("-")) + "\n";
    return out;
}
