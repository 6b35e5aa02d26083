// The matcher: a table of searches with their printed results, then the
// contracts around a search (positions in the caller's text, the stack, the
// terminator, reuse of a RegexMatch).
#include <string>

#include <gtest/gtest.h>

#include "regex/regex_pattern.h"
#include "tests/regex/regex_test_support.h"

namespace {

struct SearchCase {
    const char* pattern;
    std::int32_t caseSensitive;
    const char* text;
    const char* result;
};

const SearchCase kSearches[] = {
    // The settings file: the greedy group reaches the last closing tag.
    {"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>", 1,
     "<x><LastLanguage>ru</LastLanguage><LastLanguage>de</LastLanguage></x>",
     "match 3 65\ngroup 0 17 50\nnext 65\n"},
    {"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>", 1, "<LastLanguage></LastLanguage>",
     "nomatch 29\nnext 29\n"},
    {"a*", 1, "bbb", "match 0 0\nnext 0\n"},
    // '|' joins single items.
    {"ab|cd", 1, "acd", "match 0 3\nnext 3\n"},
    {"ab|cd", 1, "abd", "match 0 3\nnext 3\n"},
    {"ab|cd", 1, "ab", "nomatch 2\nnext 2\n"},
    {"a|b|c", 1, "xxc", "match 2 3\nnext 3\n"},
    // Lazy repeats try the rest first.
    {"a*?b", 1, "aab", "match 0 3\nnext 3\n"},
    {"{a*?}", 1, "aaa", "match 0 0\ngroup 0 0 0\nnext 0\n"},
    {"{a+?}", 1, "aaa", "match 0 1\ngroup 0 0 1\nnext 1\n"},
    {"{a*?}b", 1, "aab", "match 0 3\ngroup 0 0 2\nnext 3\n"},
    {"a??b", 1, "ab", "match 0 2\nnext 2\n"},
    {"{a+}b", 1, "xaab", "match 1 4\ngroup 0 1 3\nnext 4\n"},
    {"\\d+", 1, "ab12", "match 2 4\nnext 4\n"},
    // Anchors.
    {"b$", 1, "ab", "match 1 2\nnext 2\n"},
    {"^a", 1, "ba", "nomatch 0\nnext 0\n"},
    {"^a", 1, "ab", "match 0 1\nnext 1\n"},
    {"^", 1, "", "match 0 0\nnext 0\n"},
    {"a$b", 1, "xa$b", "match 1 4\nnext 4\n"},
    // Empty texts are tried at the terminator, once.
    {"", 1, "", "match 0 0\nnext 0\n"},
    {"a", 1, "", "nomatch 0\nnext 0\n"},
    {"$", 1, "", "match 0 0\nnext 0\n"},
    // The terminator is no start position of a non-empty text, so '$' reached
    // without consuming anything never matches it.
    {"$", 1, "a", "nomatch 1\nnext 1\n"},
    {"a*$", 1, "b", "nomatch 1\nnext 1\n"},
    {"a*$", 1, "ba", "match 1 2\nnext 2\n"},
    // Back-references.
    {"{a}\\0", 1, "aa", "match 0 2\ngroup 0 0 1\nnext 2\n"},
    {"{a}\\0", 1, "ab", "nomatch 2\nnext 2\n"},
    {"{a*}x\\0", 1, "aaxaa", "match 0 5\ngroup 0 0 2\nnext 5\n"},
    {"{a}\\0", 0, "aA", "match 0 2\ngroup 0 0 1\nnext 2\n"},
    {"{.}{.}\\1\\0", 1, "xabba", "match 1 5\ngroup 0 1 2\ngroup 1 2 3\nnext 5\n"},
    // A reference inside its own group sees no span yet and matches empty.
    {"{a\\0}", 1, "a", "match 0 1\ngroup 0 0 1\nnext 1\n"},
    // Negation looks ahead one atom and consumes nothing.
    {"!ab", 1, "ab", "match 1 2\nnext 2\n"},
    {"!ab", 1, "bb", "match 0 1\nnext 1\n"},
    {"a!b", 1, "abac", "match 2 3\nnext 3\n"},
    {"!a", 1, "a", "nomatch 1\nnext 1\n"},
    // Groups inside a negation keep the spans the negated atom set when it
    // matched, though the path through the negation failed.
    {"(!{a}b)|a", 1, "a", "match 0 1\ngroup 0 0 1\nnext 1\n"},
    // Case folding: positions lie in the caller's text.
    {"A", 0, "xa", "match 1 2\nnext 2\n"},
    {"{b+}", 0, "aBbB", "match 1 4\ngroup 0 1 4\nnext 4\n"},
    {"[B-C]+", 0, "aBcD", "match 1 3\nnext 3\n"},
    {"A", 1, "xa", "nomatch 2\nnext 2\n"},
    // Unset groups in an untaken alternative.
    {"{a}|{b}", 1, "b", "match 0 1\ngroup 0 - -\ngroup 1 0 1\nnext 1\n"},
    {"x({a}|b)", 1, "xb", "match 0 2\ngroup 0 - -\nnext 2\n"},
    // A turn that the rest fails back into checks its progress against its own
    // start: an alternative that consumes nothing ends the loop there.
    {"{a|{}}*c", 1, "a", "nomatch 1\nnext 1\n"},
    {"{a|{}}*c", 1, "aac", "match 0 3\ngroup 0 1 2\ngroup 1 - -\nnext 3\n"},
    {"(a|!b)*c", 1, "aab", "nomatch 3\nnext 3\n"},
    {"({{}}|a)+b", 1, "aax", "nomatch 3\nnext 3\n"},
    // Greedy loops give back what the rest needs.
    {"{.*}b", 1, "abab", "match 0 4\ngroup 0 0 3\nnext 4\n"},
    {"{(ab)+}", 1, "xababa", "match 1 5\ngroup 0 1 5\nnext 5\n"},
    // Classes and shorthands.
    {"[a-c]+", 1, "xbcay", "match 1 4\nnext 4\n"},
    {"[^a-c]", 1, "abd", "match 2 3\nnext 3\n"},
    {"[\\t]", 1, "a\tb", "match 1 2\nnext 2\n"},
    {"\\w", 1, "12ab3", "match 2 4\nnext 4\n"},
    {"\\z", 1, "ab123c", "match 2 5\nnext 5\n"},
    {"\\q", 1, "x'y'", "match 1 4\nnext 4\n"},
    {"\\q", 1, "\"a'\"", "match 0 4\nnext 4\n"},
    // A carriage return alone is tried first.
    {"\\n", 1, "a\r\nb", "match 1 2\nnext 2\n"},
    {"a\\nb", 1, "a\r\nb", "match 0 4\nnext 4\n"},
    {"a\\nb", 1, "a\nb", "match 0 3\nnext 3\n"},
    {"\\N", 0, "\n", "match 0 1\nnext 1\n"},
    {"\\h\\h", 0, "x0F", "match 1 3\nnext 3\n"},
};

TEST(RegexSearch, CasesGiveTheirResults) {
    RegexMatch match(256);
    for (const SearchCase& c : kSearches) {
        RegexPattern pattern;
        const WideString p = U16(c.pattern);
        ASSERT_EQ(pattern.Compile(p.c_str(), c.caseSensitive), RegexStatus::Ok) << c.pattern;
        const auto text = ExactText(U16(c.text));
        EXPECT_EQ(DescribeSearch(pattern, text.get(), match), c.result)
            << "pattern " << c.pattern << " text " << c.text;
    }
}

TEST(RegexSearch, FoldedSearchReportsPositionsInTheCallersText) {
    RegexPattern pattern;
    ASSERT_EQ(pattern.Compile(u"{B}", 0), RegexStatus::Ok);
    const auto text = ExactText(u"aB");
    RegexMatch match(256);
    const char16_t* next = nullptr;
    ASSERT_TRUE(pattern.Search(text.get(), &match, &next));
    EXPECT_EQ(match.matchStart, text.get() + 1);
    EXPECT_EQ(match.matchEnd, text.get() + 2);
    EXPECT_EQ(match.Group(0).start, text.get() + 1);
    EXPECT_EQ(*match.Group(0).start, u'B');
    EXPECT_EQ(next, text.get() + 2);
}

TEST(RegexSearch, MissingArgumentsAndUncompiledPatternsFindNothing) {
    RegexPattern pattern;
    RegexMatch match(256);
    const char16_t* next = u"x";
    const char16_t* before = next;
    EXPECT_FALSE(pattern.Search(u"a", &match, &next));  // never compiled
    EXPECT_EQ(next, nullptr);
    ASSERT_EQ(pattern.Compile(u"a", 1), RegexStatus::Ok);
    next = before;
    EXPECT_FALSE(pattern.Search(nullptr, &match, &next));
    EXPECT_EQ(next, before);  // left alone when the text is missing
    EXPECT_FALSE(pattern.Search(u"a", nullptr, &next));
    EXPECT_TRUE(pattern.Search(u"a", &match, nullptr));
    // A failed compile leaves a partial program that is never run.
    ASSERT_EQ(pattern.Compile(u"(a", 1), RegexStatus::UnclosedParen);
    EXPECT_FALSE(pattern.Search(u"a", &match, nullptr));
}

TEST(RegexSearch, StackGrowsFromAnyInitialSize) {
    RegexPattern pattern;
    ASSERT_EQ(pattern.Compile(u"{.+}x", 1), RegexStatus::Ok);
    const WideString long_text = WideString(5000, u'a') + u"x";
    for (size_t initial : {0, 1, 256}) {
        RegexMatch plain(initial);
        const char16_t* plainNext = nullptr;
        ASSERT_TRUE(pattern.SearchPlain(long_text.c_str(), &plain, &plainNext)) << initial;
        EXPECT_EQ(plain.Group(0).end - plain.Group(0).start, 5000);
        // The plain machine: three entries per greedy turn, and the stack doubles as it fills.
        EXPECT_GE(plain.stack.size, 3 * 5000u);
        // The search gives the same and holds the run in a few entries: at
        // most 4 bytes per text unit, whatever the run's length.
        RegexMatch match(initial);
        const char16_t* next = nullptr;
        ASSERT_TRUE(pattern.Search(long_text.c_str(), &match, &next)) << initial;
        EXPECT_EQ(match.Group(0).start, plain.Group(0).start);
        EXPECT_EQ(match.Group(0).end, plain.Group(0).end);
        EXPECT_EQ(next, plainNext);
        EXPECT_LE(match.stack.size * sizeof(RegexWord), initial * sizeof(RegexWord) + 4 * long_text.size());
    }
}

TEST(RegexSearch, MatchIsReusedAcrossSearchesAndPatterns) {
    RegexMatch match(4);
    RegexPattern two;
    ASSERT_EQ(two.Compile(u"{a}{b}", 1), RegexStatus::Ok);
    const auto ab = ExactText(u"ab");
    EXPECT_EQ(DescribeSearch(two, ab.get(), match), "match 0 2\ngroup 0 0 1\ngroup 1 1 2\nnext 2\n");
    RegexPattern one;
    ASSERT_EQ(one.Compile(u"{b}", 1), RegexStatus::Ok);
    EXPECT_EQ(DescribeSearch(one, ab.get(), match), "match 1 2\ngroup 0 1 2\nnext 2\n");
    EXPECT_EQ(DescribeSearch(two, ab.get(), match), "match 0 2\ngroup 0 0 1\ngroup 1 1 2\nnext 2\n");
}

TEST(RegexSearch, PushAndPopFollowTheStackRules) {
    RegexMatch match(2);
    ASSERT_TRUE(match.Prepare(1, 1));
    EXPECT_EQ(match.PopEntry(), 0u);  // empty stack
    ASSERT_TRUE(match.PushEntry(7));
    EXPECT_EQ(match.stack.size, 2u);
    ASSERT_TRUE(match.PushEntry(8));  // entry 2 needs room: 2 * 2 + 2
    EXPECT_EQ(match.stack.size, 6u);
    EXPECT_EQ(match.depth, 2u);
    EXPECT_EQ(match.PopEntry(), 8u);
    EXPECT_EQ(match.PopEntry(), 7u);
    EXPECT_EQ(match.PopEntry(), 0u);
    EXPECT_EQ(match.GroupCount(), 1u);
    EXPECT_EQ(match.Group(0).start, nullptr);
}

}  // namespace
