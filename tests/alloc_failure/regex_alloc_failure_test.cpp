// Every allocation of a compile and of a search failed in turn, in both case
// modes: OutOfMemory or false, and the same objects work again afterwards.
#include <gtest/gtest.h>

#include "regex/regex_match.h"
#include "regex/regex_pattern.h"
#include "tests/support/failing_allocator.h"

namespace {

struct Case {
    const char16_t* pattern;
    const char16_t* text;
    bool matches;
};

const Case kCases[] = {
    {u"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>", u"..<LastLanguage>de</LastLanguage>..", true},
    {u"{\\w+}@{\\w+}\\.\\a+", u"write to mail@Zolva.example now", true},
    {u"{a|b}*{c}\\1", u"xababcc", true},
    {u"[^0-9]+\\d$", u"no digits", false},
};

TEST(RegexAllocationFailure, CompileAndSearchGiveUpCleanlyInBothCaseModes) {
    for (const Case& c : kCases) {
        for (std::int32_t caseSensitive : {1, 0}) {
            SCOPED_TRACE(std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
            RegexPattern pattern;
            RegexMatch match(1);  // a tiny stack, so the search has to grow it
            bool expected = false;
            {
                RegexPattern reference;
                RegexMatch referenceMatch(1);
                ASSERT_EQ(reference.Compile(c.pattern, caseSensitive), RegexStatus::Ok);
                expected = reference.Search(c.text, &referenceMatch, nullptr);
            }
            EXPECT_EQ(expected, c.matches);
            long live = 0;
            const long allocations = failing_allocator::Sweep(
                [&] {
                    live = failing_allocator::LiveAllocations();
                    for (long n = 0;; ++n) {
                        g_growableArrayAllocationsBeforeFailure = n;
                        const RegexStatus status = pattern.Compile(c.pattern, caseSensitive);
                        bool found = status == RegexStatus::Ok && pattern.Search(c.text, &match, nullptr);
                        const bool failed = g_growableArrayAllocationsBeforeFailure < 0;
                        g_growableArrayAllocationsBeforeFailure = -1;
                        if (!failed) {
                            EXPECT_EQ(status, RegexStatus::Ok);
                            EXPECT_EQ(found, expected);
                            break;
                        }
                        EXPECT_TRUE(status == RegexStatus::Ok || status == RegexStatus::OutOfMemory ||
                                    status == RegexStatus::BadShorthand)
                            << "array allocation " << n << ": " << RegexStatusName(status);
                        if (status == RegexStatus::Ok) {
                            EXPECT_FALSE(found) << "array allocation " << n;
                        }
                        ASSERT_LT(n, 100000);
                    }
                    live = failing_allocator::LiveAllocations() - live;
                },
                [&](long, bool) { EXPECT_EQ(live, 0); });
            // The engine takes its memory from its own arrays only.
            EXPECT_EQ(allocations, 0);
        }
    }
}

}  // namespace
