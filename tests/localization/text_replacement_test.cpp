/*
 * Runs two tables of UTF-16 texts through ReplaceAll and ApplyReplacementSteps, both of which edit
 * the string in place. The first table fixes how one replacement scans and what it returns, the
 * second how the steps act on each other's results. A failing row is identified by the length of
 * its input.
 */
#include "localization/text_replacement.h"

#include <gtest/gtest.h>

namespace {

// In "aaa" the match at 0 becomes "b" and the scan goes on at index 2, where a single "a" is left:
// "ba". In "&amp;amp;" the inserted "&" is already behind the scan, so "&amp;" remains; a second
// look would shrink it to "&".
TEST(ReplaceAll, ScansLeftToRightWithoutRescanningInsertedText) {
    const struct {
        const char16_t* text;
        const char16_t* find;
        const char16_t* replacement;
        const char16_t* expected;
        bool replaced;
    } cases[] = {
        {u"a-b-c", u"-", u"+", u"a+b+c", true},
        {u"aaa", u"aa", u"b", u"ba", true},          // occurrences do not overlap
        {u"ab", u"a", u"aa", u"aab", true},          // inserted text is not examined again
        {u"&amp;amp;", u"&amp;", u"&", u"&amp;", true},
        {u"abc", u"x", u"y", u"abc", false},
        {u"abc", u"", u"y", u"abc", false},          // nothing to find: nothing replaced
        {u"", u"a", u"b", u"", false},
        {u"xx", u"x", u"", u"", true},
    };
    for (const auto& c : cases) {
        WideString text = c.text;
        EXPECT_EQ(ReplaceAll(text, c.find, c.replacement), c.replaced) << std::u16string(c.text).size();
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ReplacementSteps, TableOfTexts) {
    // Rows that depend on the order: "[&[x]&]" loses its "&" and becomes "[[x]]", whose bracket
    // pairs then go, leaving "x". "{{prod&win}}" turns into "{{prodwin}}" in the same way and only
    // then matches. "[[[x]]]" loses the first pair found on each side, so one bracket stays on
    // either side of the x.
    const struct {
        const char16_t* stored;
        const char16_t* shown;
    } cases[] = {
        {u"say &quot;hi&quot;", u"say \"hi\""},                        // entity survives step 3
        {u"this &amp; that", u"this  that"},                           // "&amp;" goes altogether
        {u"&Open", u"Open"},                                           // a lone "&" is dropped
        {u"&amp;amp;", u"amp;"},
        {u"&amp;quot;", u"quot;"},                                     // too late for step 1
        {u"[&[x]&]", u"x"},                                            // step 3 makes brackets for 4 and 5
        {u"[[a]] and [[b]]", u"a and b"},                              // brackets anywhere
        {u"]]reversed[[", u"reversed"},
        {u"[[[x]]]", u"[x]"},
        {u"one\\ntwo", u"one\ntwo"},
        {u"kept\nas is", u"kept\nas is"},
        {u"\\\\n", u"\\\n"},
        {u"\\N", u"\\N"},
        {u"Welcome to {{product}}", u"Welcome to Zolva Toolbar for Internet Explorer"},
        {u"{{prodwin}}", u"IE"},
        {u"{{PRODWIN}} {{Product}}", u"{{PRODWIN}} {{Product}}"},      // case-sensitive
        {u"{{prod&win}}", u"IE"},                                      // step 3 before step 8
        {u"", u""},
    };
    for (const auto& c : cases) {
        WideString text = c.stored;
        ApplyReplacementSteps(text);
        EXPECT_EQ(text, c.shown) << std::u16string(c.stored).size();
    }
    EXPECT_EQ(WideString(kProductName), u"Zolva Toolbar for Internet Explorer");
}

}  // namespace
