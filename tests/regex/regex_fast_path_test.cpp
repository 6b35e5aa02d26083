// The fast search against the plain machine: over generated patterns and
// texts, Search (with and without a length) must give exactly what SearchPlain
// gives: whether it matched, matchStart, matchEnd, next and every group span,
// after a failed search too. The texts are built to reach the shortcuts: a
// leading literal that is rare or absent, greedy loops over one character that
// run for thousands of turns, literal text after a loop, and texts where many
// starts open a loop that never closes.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regex/regex_pattern.h"
#include "tests/regex/regex_pattern_grammar.h"
#include "tests/regex/regex_test_support.h"
#include "tests/support/failing_allocator.h"

namespace {

// Runs of one character in the long texts are at least this long.
constexpr size_t kLongRun = 8192;

// Mostly a literal run first (the start shortcut), then loops and literals.
std::string Pattern(std::mt19937& random) {
    std::string out;
    switch (random() % 6) {
        case 0: out = "^"; break;
        case 1: case 2: out = PickOne(random, {"\\<a", "ab", "b", "\\<"}); break;
        default: break;
    }
    out += RegexPatternGrammar(random, false, 4).Sequence(0).text;
    if (random() % 2 == 0) out += PickOne(random, {".*", ".+", "{.+}", "[^<]*", "x*"}) + PickOne(random, {"\\<b", "b\\>", "ab", "a", ""});
    return out;
}

// Short texts from a few letters (short enough for nested loops to finish).
std::string ShortText(std::mt19937& random) {
    const std::string letters = "abxAB<>\r\n1";
    std::string out;
    const unsigned n = random() % 10;
    for (unsigned i = 0; i < n; ++i) out += letters[random() % letters.size()];
    return out;
}

// Long texts: filler with the letters the patterns use scattered in a few places.
std::string LongText(std::mt19937& random) {
    const std::string letters = "abxAB<>\r\n1";
    const size_t length = kLongRun + 100 + random() % (2 * kLongRun);
    std::string out(length, random() % 2 ? 'x' : 'y');
    const unsigned marks = random() % 2 ? random() % 8 : random() % 200;
    for (unsigned i = 0; i < marks; ++i) {
        const size_t at = random() % (length - 4);
        for (size_t k = 0; k < 4; ++k) out[at + k] = letters[random() % letters.size()];
    }
    return out;
}

// For long texts: a rare leading literal, then one loop that can run over the
// filler, with loop-free items around it, so the plain machine stays linear
// per start.
std::string LongPattern(std::mt19937& random) {
    std::string out = PickOne(random, {"\\<", "a", "b", "\\<a", "{\\<}", "^"});
    for (unsigned i = random() % 3; i > 0; --i) out += RegexPatternGrammar(random, false, 1).FlatItem();
    out += PickOne(random, {".*", ".+", "{.+}", "{.*}", "[^<]*", "x*", "y+", "[x-y]*", "{[^a]+}", ".*?", "{x+}"});
    for (unsigned i = random() % 4; i > 0; --i) out += RegexPatternGrammar(random, false, 1).FlatItem();
    return out;
}

// One search described completely, as offsets in the caller's text.
std::string Outcome(const RegexPattern& pattern, const char16_t* text, int how) {
    RegexMatch match(how == 2 ? 0 : 256);
    const char16_t* next = nullptr;
    bool matched;
    if (how == 0) {
        matched = pattern.SearchPlain(text, &match, &next);
    } else if (how == 1) {
        matched = pattern.Search(text, &match, &next);
    } else {
        size_t length = 0;
        while (text[length] != 0) ++length;
        matched = pattern.Search(text, length, &match, &next);
    }
    const auto at = [text](const char16_t* p) { return p == nullptr ? std::string("-") : std::to_string(p - text); };
    std::string out = matched ? "match" : "nomatch";
    out += " start " + at(match.matchStart) + " end " + at(match.matchEnd) + " next " + at(next);
    for (std::uint32_t n = 0; n < match.GroupCount(); ++n) {
        out += " group " + at(match.Group(n).start) + " " + at(match.Group(n).end);
    }
    return out;
}

// `shown` is the text as the failure message gives it.
void ExpectSameAsPlainOn(const std::string& source, std::int32_t caseSensitive, const WideString& wide,
                         const std::string& ascii) {
    RegexPattern pattern;
    const WideString p = U16(source);
    if (pattern.Compile(p.c_str(), caseSensitive) != RegexStatus::Ok) return;
    const auto text = ExactText(wide);
    // Nested loops can keep the plain machine busy for a long time, growing
    // the stack as they go (and programs that never ended were found). A bound
    // on allocations (sixteen growths succeed, the next fails) ends such a run;
    // those cases are left out.
    std::string plain;
    {
        failing_allocator::FailingAllocation bound(failing_allocator::Allocation::GrowableStorage, 17);
        plain = Outcome(pattern, text.get(), 0);
        if (bound.Delivered()) return;
    }
    const std::string where = "pattern " + source + " icase " + std::to_string(!caseSensitive) + " text '" +
                              (ascii.size() > 60 ? ascii.substr(0, 60) + "...' (" + std::to_string(ascii.size()) + ")"
                                                 : ascii + "'");
    EXPECT_EQ(Outcome(pattern, text.get(), 1), plain) << where;
    EXPECT_EQ(Outcome(pattern, text.get(), 2), plain) << where;
}

void ExpectSameAsPlain(const std::string& source, std::int32_t caseSensitive, const std::string& ascii) {
    ExpectSameAsPlainOn(source, caseSensitive, U16(ascii), ascii);
}

TEST(RegexFastPath, AgreesWithThePlainMachineOnShortTexts) {
    std::mt19937 random(8);
    for (int round = 0; round < 4000; ++round) {
        const std::string source = Pattern(random);
        const std::int32_t caseSensitive = random() % 4 == 0 ? 0 : 1;
        for (int t = 0; t < 3; ++t) {
            ExpectSameAsPlain(source, caseSensitive, ShortText(random));
            if (HasFailure()) return;
        }
    }
}

TEST(RegexFastPath, AgreesWithThePlainMachineOnLongRuns) {
    std::mt19937 random(88);
    for (int round = 0; round < 300; ++round) {
        const std::string source = LongPattern(random);
        const std::int32_t caseSensitive = random() % 4 == 0 ? 0 : 1;
        ExpectSameAsPlain(source, caseSensitive, LongText(random));
        if (HasFailure()) return;
    }
    // A later start that succeeds after a long run from an earlier one failed.
    const std::string run(kLongRun + 10, 'x');
    ExpectSameAsPlain("\\<{.}.+\\0\\>", 1, "<z" + run + "<y" + run + "y>");
    ExpectSameAsPlain("\\<{.}x+\\0\\>", 1, "<z" + run + "<y" + run + "y>");
    ExpectSameAsPlain("\\<{.}.*?\\0\\>", 1, "<z" + run + "<y" + run + "y>");
    // Starts that see the same after-text differently (a reference to what
    // they captured before the loop), so what one start learnt about where
    // the after-text occurs must be exact for the next.
    const std::vector<std::string> segments = {"<z", "<y", ">y", ">z", ">", "y", "<", run, run};
    for (int round = 0; round < 120; ++round) {
        std::string text;
        for (unsigned n = 4 + random() % 8; n > 0; --n) text += segments[random() % segments.size()];
        ExpectSameAsPlain(PickOne(random, {"\\<{.}.+\\>\\0", "\\<{.}.+\\>\\0$", "\\<{.}x+\\>\\0", "\\<{.}{.+}\\>\\0"}),
                          1, text);
        if (HasFailure()) return;
    }
}

TEST(RegexFastPath, AgreesWithThePlainMachineOnSettingsTexts) {
    const std::string pattern = "\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>";
    const std::string open = "<LastLanguage>";
    const std::string close = "</LastLanguage>";
    const std::string filler = "<a x=\"1\">text</a>\r\n";
    std::mt19937 random(888);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const bool longText = round % 3 == 0;
        const size_t pieces = longText ? 500 + random() % 400 : random() % 12;
        for (size_t i = 0; i < pieces; ++i) {
            switch (random() % (longText ? 40 : 6)) {
                case 0: text += open; break;
                case 1: text += close; break;
                case 2: text += open + "ru"; break;
                case 3: text += "</LastLanguag"; break;
                default: text += filler; break;
            }
        }
        ExpectSameAsPlain(pattern, 1, text);
        ExpectSameAsPlain(pattern, 0, text);
        if (HasFailure()) return;
    }
    // Every element opens the group and none closes it.
    std::string unclosed;
    for (int i = 0; i < 700; ++i) unclosed += "<e>" + open + "de</e>\r\n";
    ExpectSameAsPlain(pattern, 1, unclosed);
    // There the scan for the closing tag stops too often at its 'L' and tests
    // a pair of its units instead: one closing tag (and near misses) anywhere.
    for (int round = 0; round < 12; ++round) {
        std::string one = unclosed;
        one.insert(random() % one.size(), "</List></LastLanguag");
        one.insert(random() % one.size(), close);
        ExpectSameAsPlain(pattern, 1, one);
        ExpectSameAsPlain(pattern, 0, one);
        if (HasFailure()) return;
    }
    ExpectSameAsPlain(pattern, 1, open + std::string(3 * kLongRun, 'z') + close + "tail");
}

// The scans for the leading text and the after-text where they are hardest:
// their anchor unit dense in the text, the tags on both sides of the scans'
// block edges, at the first and the last unit, beside surrogates and units
// that share a byte with the anchor, found with case counting or not.
TEST(RegexFastPath, AgreesWithThePlainMachineAroundScanBlocks) {
    const std::string pattern = "\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>";
    const std::vector<WideString> tags = {u"<LastLanguage>", u"</LastLanguage>", u"<lastlanguage>",
                                          u"</LASTLANGUAGE>"};
    // A surrogate pair, lone surrogates, units with 'L''s byte in either half.
    const std::vector<WideString> fillers = {u"L", u"LL", u"l", u"a", u"\xD83D\xDE00", u"\xDE00", u"\xD83D",
                                             u"\x014C", u"\x4C00", u"\r\n"};
    std::mt19937 random(2121);
    for (int round = 0; round < 150; ++round) {
        const size_t length = 40 + random() % (round % 5 == 0 ? 3000 : 400);
        WideString text;
        const bool dense = round % 2 == 0;
        while (text.size() < length) text += dense && random() % 4 != 0 ? u"L" : fillers[random() % fillers.size()];
        for (unsigned n = 1 + random() % 4; n > 0; --n) {
            const WideString& tag = tags[random() % tags.size()];
            const size_t edge = (random() % 2 == 0 ? 32 : 64) * (1 + random() % 12) - random() % 2;
            const size_t at = random() % 4 == 0 ? 0 : random() % 4 == 0 ? text.size() : edge;
            text.insert(at < text.size() ? at : text.size(), tag);
        }
        const std::string shown = "(round " + std::to_string(round) + ")";
        ExpectSameAsPlainOn(pattern, 1, text, shown);
        ExpectSameAsPlainOn(pattern, 0, text, shown);
        ExpectSameAsPlainOn("L{.+}LL", round % 3 == 0 ? 0 : 1, text, shown);
        if (HasFailure()) return;
    }
}

}  // namespace
