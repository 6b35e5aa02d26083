// The growth rule of GrowableArray, and allocation failure swept through the
// compiler and the matcher: every failure gives a clean status or false.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "regex/growable_array.h"
#include "regex/regex_pattern.h"
#include "tests/regex/regex_test_support.h"
#include "tests/support/failing_allocator.h"

namespace {

using failing_allocator::Allocation;
using failing_allocator::FailingAllocation;
using failing_allocator::Sweep;

TEST(GrowableArray, GrowsByTheFixedRule) {
    GrowableArray<std::uint32_t> array;
    ASSERT_TRUE(array.SetSize(3));  // without storage: exactly n
    EXPECT_EQ(array.capacity, 3u);
    ASSERT_TRUE(array.SetSize(4));  // step size / 8 held at least 4
    EXPECT_EQ(array.capacity, 7u);
    ASSERT_TRUE(array.SetSize(20));  // n beyond capacity + step
    EXPECT_EQ(array.capacity, 20u);
    ASSERT_TRUE(array.SetSize(10));  // shrinking keeps the storage
    EXPECT_EQ(array.size, 10u);
    EXPECT_EQ(array.capacity, 20u);
    ASSERT_TRUE(array.SetSize(16000));
    ASSERT_TRUE(array.SetSize(16001));  // step 16000 / 8 held at most 1,024
    EXPECT_EQ(array.capacity, 16000u + 1024u);
    ASSERT_TRUE(array.SetSize(0));
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.capacity, 0u);

    GrowableArray<std::uint32_t> stepped;
    stepped.growBy = 10;
    ASSERT_TRUE(stepped.SetSize(1));
    EXPECT_EQ(stepped.capacity, 10u);
    ASSERT_TRUE(stepped.SetSize(11));
    EXPECT_EQ(stepped.capacity, 20u);
}

TEST(GrowableArray, FailedGrowthLeavesTheArrayAsItWas) {
    GrowableArray<std::uint32_t> array;
    ASSERT_TRUE(array.SetSize(2));
    array[0] = 5;
    array[1] = 6;
    {
        FailingAllocation failing(Allocation::GrowableStorage, 1);
        EXPECT_FALSE(array.SetSize(100));
        EXPECT_TRUE(failing.Delivered());
    }
    EXPECT_EQ(array.size, 2u);
    EXPECT_EQ(array.capacity, 2u);
    EXPECT_EQ(array[1], 6u);
    EXPECT_FALSE(array.SetSize(SIZE_MAX));  // the byte count would overflow
    EXPECT_EQ(array[0], 5u);
}

// Fail the first, second, ... allocation until the compile gets through.
TEST(GrowableArray, CompileSurvivesEveryFailedAllocation) {
    const char* patterns[] = {"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>", "a|b|c|d", "!{a}\\0[x-z]*?",
                              "\\w+\\n"};
    for (const char* text : patterns) {
        const WideString p = U16(text);
        const std::string expected = [&] {
            RegexPattern reference;
            EXPECT_EQ(reference.Compile(p.c_str(), 1), RegexStatus::Ok);
            return RegexProgramListing(reference);
        }();
        bool sawBadShorthand = false;
        std::unique_ptr<RegexPattern> pattern;
        RegexStatus status = RegexStatus::Ok;
        const long growths = Sweep(
            Allocation::GrowableStorage,
            [&] {
                pattern = std::make_unique<RegexPattern>();
                status = pattern->Compile(p.c_str(), 1);
            },
            [&](long k, bool failed) {
                if (!failed) {
                    EXPECT_EQ(status, RegexStatus::Ok) << text;
                    EXPECT_EQ(RegexProgramListing(*pattern), expected) << text;
                    return;
                }
                // A shorthand whose replacement could not be compiled says so.
                EXPECT_TRUE(status == RegexStatus::OutOfMemory || status == RegexStatus::BadShorthand)
                    << text << " allocation " << k << " status " << RegexStatusName(status);
                EXPECT_EQ(pattern->status, status);
                sawBadShorthand = sawBadShorthand || status == RegexStatus::BadShorthand;
            });
        EXPECT_GT(growths, 0) << text;
        EXPECT_EQ(sawBadShorthand, std::string(text) == "\\w+\\n") << text;
    }
    // The folded copy comes first in a case-insensitive compile; its failure
    // leaves the status alone.
    RegexPattern pattern;
    FailingAllocation failing(Allocation::GrowableStorage, 1);
    EXPECT_EQ(pattern.Compile(u"A", 0), RegexStatus::OutOfMemory);
    EXPECT_EQ(pattern.status, RegexStatus::Ok);
}

// The folded copy, the slots, the groups and every growth of the stack may
// fail: the search then answers false and nothing is left half done.
TEST(GrowableArray, SearchSurvivesEveryFailedAllocation) {
    RegexPattern pattern;
    ASSERT_EQ(pattern.Compile(u"{!b.}+{x}", 0), RegexStatus::Ok);
    const WideString text = WideString(200, u'A') + u"X";
    std::unique_ptr<RegexMatch> match;
    bool matched = false;
    const long growths = Sweep(
        Allocation::GrowableStorage,
        [&] {
            // A fresh match for every run (one of no entries takes no storage).
            match = std::make_unique<RegexMatch>(0);
            const char16_t* next = u"?";
            matched = pattern.Search(text.c_str(), match.get(), &next);
        },
        [&](long k, bool failed) {
            if (failed) {
                EXPECT_FALSE(matched) << "allocation " << k;
                return;
            }
            ASSERT_TRUE(matched);
            EXPECT_EQ(match->matchStart, text.c_str());
            EXPECT_EQ(match->Group(1).start, text.c_str() + 200);
        });
    EXPECT_GT(growths, 0);
}

}  // namespace
