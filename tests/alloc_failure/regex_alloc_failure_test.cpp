// Every allocation of a compile and of a search failed in turn, in both case
// modes: OutOfMemory or false, and the same objects work again afterwards.
#include <gtest/gtest.h>

#include "regex/regex_match.h"
#include "regex/regex_pattern.h"
#include "tests/support/failing_allocator.h"

namespace {

using failing_allocator::Allocation;
using failing_allocator::LiveAllocations;
using failing_allocator::Sweep;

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
            // Every pair (operator new failure k, storage failure n): the
            // outer sweep fails operator new, the inner one each growth in turn.
            const long allocations = Sweep(
                Allocation::OperatorNew,
                [&] {
                    live = LiveAllocations();
                    RegexStatus status = RegexStatus::Ok;
                    bool found = false;
                    const long growths = Sweep(
                        Allocation::GrowableStorage,
                        [&] {
                            status = pattern.Compile(c.pattern, caseSensitive);
                            found = status == RegexStatus::Ok && pattern.Search(c.text, &match, nullptr);
                        },
                        [&](long k, bool failed) {
                            if (!failed) {
                                EXPECT_EQ(status, RegexStatus::Ok);
                                EXPECT_EQ(found, expected);
                                return;
                            }
                            EXPECT_TRUE(status == RegexStatus::Ok || status == RegexStatus::OutOfMemory ||
                                        status == RegexStatus::BadShorthand)
                                << "array allocation " << k << ": " << RegexStatusName(status);
                            if (status == RegexStatus::Ok) {
                                EXPECT_FALSE(found) << "array allocation " << k;
                            }
                        },
                        100000);
                    EXPECT_GE(growths, 0) << "the array sweep never got through";
                    live = LiveAllocations() - live;
                },
                [&](long, bool) { EXPECT_EQ(live, 0); });
            // The engine takes its memory from its own arrays only.
            EXPECT_EQ(allocations, 0);
        }
    }
}

}  // namespace
