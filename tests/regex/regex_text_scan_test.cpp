// The literal-run scans against a direct reading of their contract: every
// start from `from` to `last` tested unit by unit. The texts are built where
// the block scans could go wrong: the anchor unit dense (so the last-first
// scan turns to the pair test), hits on both sides of every block edge and at
// the first and last start allowed, surrogates and units that share a byte
// with the anchor, and the runs repeated end to end.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regex/regex_text_scan.h"
#include "tests/regex/regex_test_support.h"

namespace {

RegexNeedle Needle(const std::u16string& units, const std::u16string& avoid = u"") {
    RegexNeedle needle;
    needle.length = units.size();
    for (size_t k = 0; k < units.size(); ++k) needle.units[k] = units[k];
    ChooseRegexNeedleAnchor(needle);
    RegexNeedle other;
    other.length = avoid.size();
    for (size_t k = 0; k < avoid.size(); ++k) other.units[k] = avoid[k];
    ChooseRegexNeedlePartner(needle, other);
    return needle;
}

bool OccursAt(const std::u16string& text, std::ptrdiff_t p, const RegexNeedle& needle) {
    for (size_t k = 0; k < needle.length; ++k) {
        if (text[p + k] != needle.units[k]) return false;
    }
    return true;
}

std::ptrdiff_t FirstByReading(const std::u16string& text, std::ptrdiff_t from, std::ptrdiff_t last,
                              const RegexNeedle& needle) {
    for (std::ptrdiff_t p = from; p <= last; ++p) {
        if (OccursAt(text, p, needle)) return p;
    }
    return -1;
}

std::ptrdiff_t LastByReading(const std::u16string& text, std::ptrdiff_t from, std::ptrdiff_t last,
                             const RegexNeedle& needle) {
    for (std::ptrdiff_t p = last; p >= from; --p) {
        if (OccursAt(text, p, needle)) return p;
    }
    return -1;
}

// Needles and what the texts around them are made of: the needle's own units,
// units with the anchor's low or high byte, a lone surrogate or two.
struct ScanCase {
    std::u16string needle;
    std::u16string other;   // a second needle for the shared pass ("" for none)
    std::u16string filler;  // units the text is drawn from besides the needle's
};
const ScanCase kCases[] = {
    {u"</LastLanguage>", u"<LastLanguage>", u"L<>/ae\r\n\x4C00\x014C"},
    {u"LL", u"", u"Ll\x4C4C\x014C"},
    {u"L", u"L", u"LLLx"},
    {u"ab", u"", u"abAB"},
    {u"\xD83D\xDE00x", u"\xD83Dy", u"\xD83D\xDE00\xDE00x\x3D00"},
    {u"\x014C\x004C", u"\x004C", u"\x4C01\x014C\x004C\x0100"},
    {u"aaaa", u"", u"aab"},
    {u"xLyLz", u"Lq", u"xyzLLq"},
};

// A text of `length` units: mostly the anchor unit when dense, copies of the
// needle put at block edges (multiples of 32 and 64 and the unit before), at
// the start and at the end.
std::u16string MakeText(std::mt19937& random, const ScanCase& c, const RegexNeedle& needle, size_t length,
                        bool dense) {
    const std::u16string units = c.needle + c.filler;
    const char16_t anchor = needle.units[needle.anchor];
    std::u16string text(length, u'.');
    for (char16_t& unit : text) unit = dense && random() % 5 != 0 ? anchor : units[random() % units.size()];
    const auto put = [&](size_t at) {
        if (at + c.needle.size() <= length) text.replace(at, c.needle.size(), c.needle);
    };
    for (unsigned n = random() % 4; n > 0; --n) {
        const size_t edge = (random() % 2 == 0 ? 32 : 64) * (1 + random() % 40);
        put(edge - random() % 2 - (random() % 2 == 0 ? 0 : needle.anchor));
    }
    if (random() % 3 == 0) put(0);
    if (random() % 3 == 0 && length >= c.needle.size()) put(length - c.needle.size());
    return text;
}

TEST(RegexTextScan, FindsWhatReadingFinds) {
    std::mt19937 random(2112);
    for (const ScanCase& c : kCases) {
        const RegexNeedle needle = Needle(c.needle, c.other);
        for (int round = 0; round < 400; ++round) {
            const size_t length = c.needle.size() + random() % (round % 4 == 0 ? 5000 : 300);
            const std::u16string text = MakeText(random, c, needle, length, round % 2 == 0);
            const auto exact = ExactText(text);
            const std::ptrdiff_t fits = static_cast<std::ptrdiff_t>(length - c.needle.size());
            std::ptrdiff_t from = random() % 3 == 0 ? 0 : random() % (fits + 1);
            std::ptrdiff_t last = random() % 3 == 0 ? fits : from + random() % (fits - from + 1);
            const std::string where = "needle of " + std::to_string(c.needle.size()) + " units, text of " +
                                      std::to_string(length) + ", [" + std::to_string(from) + ", " +
                                      std::to_string(last) + "]";
            EXPECT_EQ(FindRegexNeedle(exact.get(), from, last, needle), FirstByReading(text, from, last, needle))
                << where;
            EXPECT_EQ(ScanLastRegexNeedle(exact.get(), from, last, needle, nullptr, 0).last,
                      LastByReading(text, from, last, needle))
                << where;
            if (c.other.empty() || c.other.size() > length) continue;
            // The shared pass: the other needle's first start among those it
            // says it looked at.
            const RegexNeedle other = Needle(c.other);
            const std::ptrdiff_t otherFits = static_cast<std::ptrdiff_t>(length - c.other.size());
            const RegexLastScan scan = ScanLastRegexNeedle(exact.get(), from, last, needle, &other, otherFits);
            EXPECT_EQ(scan.last, LastByReading(text, from, last, needle)) << where;
            if (scan.otherFrom <= scan.otherLast) {
                EXPECT_GE(scan.otherFrom, 0) << where;
                EXPECT_LE(scan.otherLast, otherFits) << where;
                EXPECT_EQ(scan.otherFirst, FirstByReading(text, scan.otherFrom, scan.otherLast, other)) << where;
            }
            if (HasFailure()) return;
        }
    }
}

}  // namespace
