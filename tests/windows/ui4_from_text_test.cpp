// The "D" value conversion: the automation library's VarUI4FromStr, which the
// Windows build calls, and the host build's stand-in, over one table of texts.
// The rows where the two columns differ are the differences the stand-in's
// header lists; every other row is a text on which they agree.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ui4_from_text.h"

namespace {

constexpr std::int64_t kRefused = -1;

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

std::int64_t Convert(bool (*convert)(const char16_t*, std::uint32_t&), const char16_t* text) {
    std::uint32_t value = 0xDEADBEEF;
    if (!convert(text, value)) return value == 0xDEADBEEF ? kRefused : -2;  // -2: refused, yet written
    return value;
}

TEST(Ui4FromText, TheAutomationLibraryAndTheStandInOverOneTable) {
    const struct {
        const char16_t* text;
        std::int64_t platform;  // VarUI4FromStr, locale 0 (the user's: English, United States)
        std::int64_t standIn;
    } cases[] = {
        // Both agree.
        {u"5", 5, 5},
        {u" 5 ", 5, 5},
        {u"\t5\t", 5, 5},
        {u"0", 0, 0},
        {u"007", 7, 7},
        {u"+7", 7, 7},
        {u"4294967295", 4294967295, 4294967295},
        {u"&H1F", 0x1F, 0x1F},
        {u"&hffffffff", 4294967295, 4294967295},
        {u"&O17", 15, 15},
        {u"&o17", 15, 15},
        {u"4294967296", kRefused, kRefused},
        {u"&H100000000", kRefused, kRefused},
        {u"&O8", kRefused, kRefused},
        {u"&H", kRefused, kRefused},
        {u"", kRefused, kRefused},
        {u"  ", kRefused, kRefused},
        {u"-1", kRefused, kRefused},
        {u"0x10", kRefused, kRefused},
        {u"12a", kRefused, kRefused},
        {u"1 2", kRefused, kRefused},
        {u"(5)", kRefused, kRefused},
        {u"5-", kRefused, kRefused},
        {u"&B101", kRefused, kRefused},
        {u"4294967295.5", kRefused, kRefused},
        // The automation library reads more than the stand-in.
        {u"1.5", 2, kRefused},
        {u"2.5", 2, kRefused},
        {u"0.5", 0, kRefused},
        {u"5.", 5, kRefused},
        {u".5", 0, kRefused},
        {u"4294967295.4", 4294967295, kRefused},
        {u"1e3", 1000, kRefused},
        {u"1E+2", 100, kRefused},
        {u"1e-1", 0, kRefused},
        {u"1,000", 1000, kRefused},
        {u"1,00", 100, kRefused},
        {u"-0", 0, kRefused},
        {u"- 0", 0, kRefused},
        {u"$5", 5, kRefused},
    };
    int agreeing = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(Convert(&platform::Ui4FromText, c.text), c.platform) << "VarUI4FromStr: " << Narrow(c.text);
        EXPECT_EQ(Convert(&platform::Ui4FromTextStandIn, c.text), c.standIn) << "stand-in: " << Narrow(c.text);
        if (c.platform == c.standIn) ++agreeing;
    }
    std::printf("the stand-in agrees with VarUI4FromStr on %d of %d texts\n", agreeing,
                static_cast<int>(sizeof(cases) / sizeof(cases[0])));
}

}  // namespace
