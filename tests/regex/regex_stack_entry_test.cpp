// A backtracking stack entry holds a text position as well as an instruction
// index or a stack depth, so it is as wide as a pointer in each build (8 bytes
// in the 64-bit DLL, whose text may lie above 4 GiB).
#include <gtest/gtest.h>

#include <cstdint>

#include "regex/regex_match.h"

namespace {

static_assert(sizeof(RegexWord) == sizeof(void*), "a stack entry holds a text position");

TEST(RegexStackEntry, HoldsAnyTextPositionWhole) {
    RegexMatch match(1);
    const char16_t text[] = u"x";
    const RegexWord words[] = {reinterpret_cast<RegexWord>(&text[1]), ~RegexWord{0},
                               static_cast<RegexWord>(std::uint64_t{0x0123456789ABCDEFu})};
    for (RegexWord word : words) ASSERT_TRUE(match.PushEntry(word));
    for (int i = 2; i >= 0; --i) EXPECT_EQ(match.PopEntry(), words[i]);
}

}  // namespace
