// The platform services the language detection reads through, in whichever
// build runs them.
#include <gtest/gtest.h>

#include "platform/ansi_code_page.h"
#include "platform/environment.h"

namespace {

TEST(EnvironmentExpansion, DefinedUndefinedAndTooSmall) {
    char16_t buffer[64] = {};
    const std::uint32_t undefined =
        platform::ExpandEnvironmentVariables(u"a%PELMO_NOT_DEFINED_ANYWHERE%b", buffer, 64);
    EXPECT_EQ(undefined, 31u);
    EXPECT_EQ(WideString(buffer), u"a%PELMO_NOT_DEFINED_ANYWHERE%b");

    // PATH is set in both builds: it expands to something else than its name.
    char16_t path[32768] = {};
    const std::uint32_t needed = platform::ExpandEnvironmentVariables(u"%PATH%", path, 32768);
    ASSERT_GT(needed, 1u);
    ASSERT_LE(needed, 32768u);
    EXPECT_NE(WideString(path), u"%PATH%");

    char16_t small[2] = {u'x', u'y'};
    EXPECT_EQ(platform::ExpandEnvironmentVariables(u"%PATH%", small, 2), needed);  // too small: only the size
}

TEST(AnsiCodePage, WidensAsciiUnchanged) {
    WideString out = u"stale";
    ASSERT_TRUE(platform::WidenFromAnsiCodePage("<LastLanguage>", 14, out));
    EXPECT_EQ(out, u"<LastLanguage>");
    ASSERT_TRUE(platform::WidenFromAnsiCodePage("", 0, out));
    EXPECT_EQ(out, u"");
}

}  // namespace
