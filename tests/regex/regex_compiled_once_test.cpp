// A pattern compiled once: the same results as a compile of its own, one
// compile for every caller and thread, and a failed compile tried again.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "regex/regex_compiled_once.h"
#include "tests/regex/regex_test_support.h"
#include "tests/support/failing_allocator.h"

namespace {

const char16_t kPattern[] = u"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>";

TEST(RegexCompiledOnce, GivesTheSameResultsAsItsOwnCompile) {
    RegexCompiledOnce once(kPattern, 1);
    const RegexPattern* pattern = once.Get();
    ASSERT_NE(pattern, nullptr);
    // A second call must hand back the same object, not an equal copy.
    EXPECT_EQ(once.Get(), pattern);
    RegexPattern own;
    ASSERT_EQ(own.Compile(kPattern, 1), RegexStatus::Ok);
    EXPECT_EQ(RegexProgramListing(*pattern), RegexProgramListing(own));
    // The greedy loop runs on to the last closing tag, so the group spans
    // "ru</LastLanguage><LastLanguage>de".
    const auto text = ExactText(u"<x><LastLanguage>ru</LastLanguage><LastLanguage>de</LastLanguage></x>");
    RegexMatch match(256);
    RegexMatch ownMatch(256);
    EXPECT_EQ(DescribeSearch(*pattern, text.get(), match), DescribeSearch(own, text.get(), ownMatch));
}

TEST(RegexCompiledOnce, AFailedCompileIsTriedAgain) {
    RegexCompiledOnce once(kPattern, 0);
    const RegexPattern* failed;
    {
        // The 1 makes the very first growth fail; the block ends the injection before the retry
        // below.
        failing_allocator::FailingAllocation failing(failing_allocator::Allocation::GrowableStorage, 1);
        failed = once.Get();
        // Shows that the injected failure was really reached, so the null result is not put down
        // to some other cause.
        EXPECT_TRUE(failing.Delivered());
    }
    EXPECT_EQ(failed, nullptr);
    const RegexPattern* pattern = once.Get();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->status, RegexStatus::Ok);
    EXPECT_EQ(pattern->caseSensitive, 0);
    RegexMatch match(16);
    EXPECT_TRUE(pattern->Search(u"<lastlanguage>de</LASTLANGUAGE>", &match, nullptr));
}

TEST(RegexCompiledOnce, ThreadsShareOneCompile) {
    RegexCompiledOnce once(kPattern, 1);
    constexpr int kThreads = 8;
    std::vector<const RegexPattern*> seen(kThreads, nullptr);
    // Not vector<bool>: its packed bits would make writes to neighbouring elements a data race.
    std::vector<int> found(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it; the rest is shared by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const RegexPattern* pattern = once.Get();
            seen[t] = pattern;
            RegexMatch match(256);
            found[t] = pattern != nullptr && pattern->Search(u"<LastLanguage>fr</LastLanguage>", &match, nullptr);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        // Without this check, eight null results would pass the comparison with seen[0].
        EXPECT_NE(seen[t], nullptr);
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(found[t], 1);
    }
}

}  // namespace
