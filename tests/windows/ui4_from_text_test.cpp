// The "D" value conversion: the automation library's VarUI4FromStr in the
// invariant locale, which the Windows build calls, and the host build's
// stand-in, over one table of texts: both give every text one number (or
// refuse it), whatever the user's locale. ctest runs this table under the
// user locales en-US, de-DE and fr-FR as well (PELMO_USER_LOCALE names the
// one wine was started with).
#include <windows.h>
#include <oleauto.h>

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

// VarUI4FromStr in the user's locale, for the rows whose answer depends on it.
std::int64_t ConvertInUserLocale(const char16_t* text) {
    ULONG number = 0;
    if (VarUI4FromStr(const_cast<OLECHAR*>(reinterpret_cast<const OLECHAR*>(text)), LOCALE_USER_DEFAULT, 0,
                      &number) != S_OK) {
        return kRefused;
    }
    return number;
}

const struct {
    const char16_t* text;
    std::int64_t number;
} kTexts[] = {
    {u"5", 5},
    {u" 5 ", 5},
    {u"\t5\t", 5},
    {u"0", 0},
    {u"007", 7},
    {u"+7", 7},
    {u"4294967295", 4294967295},
    {u"&H1F", 0x1F},
    {u"&hffffffff", 4294967295},
    {u"&O17", 15},
    {u"&o17", 15},
    {u"4294967296", kRefused},
    {u"&H100000000", kRefused},
    {u"&O8", kRefused},
    {u"&H", kRefused},
    {u"", kRefused},
    {u"  ", kRefused},
    {u"-1", kRefused},
    {u"0x10", kRefused},
    {u"12a", kRefused},
    {u"1 2", kRefused},
    {u"(5)", kRefused},
    {u"5-", kRefused},
    {u"&B101", kRefused},
    {u"4294967295.5", kRefused},  // rounds to 2^32
    // A fraction rounds half to even, in every locale '.' is the point.
    {u"1.5", 2},
    {u"2.5", 2},
    {u"0.5", 0},
    {u"5.", 5},
    {u".5", 0},
    {u"4294967295.4", 4294967295},
    {u"1.000", 1},
    {u"1.5e1", 15},
    {u"1e3", 1000},
    {u"1E+2", 100},
    {u"1e-1", 0},
    // ',' is the thousands separator, skipped wherever it stands.
    {u"1,000", 1000},
    {u"1,00", 100},
    {u"1,5", 15},
    {u"-0", 0},
    {u"- 0", 0},
    // The invariant currency sign only; no space groups digits.
    {u"\u00A45", 5},
    {u"$5", kRefused},
    {u"\u20AC5", kRefused},
    {u"1 000", kRefused},
    {u"1\u00A0000", kRefused},
};

TEST(Ui4FromText, TheAutomationLibraryAndTheStandInGiveOneNumberPerText) {
    for (const auto& c : kTexts) {
        EXPECT_EQ(Convert(&platform::Ui4FromText, c.text), c.number) << "VarUI4FromStr: " << Narrow(c.text);
        EXPECT_EQ(Convert(&platform::Ui4FromTextStandIn, c.text), c.number) << "stand-in: " << Narrow(c.text);
    }
}

// The run under a named user locale: wine took it from LC_ALL, and the user's
// own locale reads the locale-dependent rows its way, which the conversion
// above does not follow.
TEST(Ui4FromText, TheUserLocaleDoesNotChangeTheNumbers) {
    wchar_t wanted[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetEnvironmentVariableW(L"PELMO_USER_LOCALE", wanted, LOCALE_NAME_MAX_LENGTH) == 0) {
        GTEST_SKIP() << "run under the user's locale as it is";
    }
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH), 0);
    ASSERT_STREQ(user, wanted);
    const struct {
        const wchar_t* locale;
        std::int64_t thousand;   // "1,000"
        std::int64_t oneAndHalf; // "1.5"
    } inUserLocale[] = {{L"en-US", 1000, 2}, {L"de-DE", 1, 15}, {L"fr-FR", 1, kRefused}};
    for (const auto& row : inUserLocale) {
        if (std::wstring(row.locale) != user) continue;
        EXPECT_EQ(ConvertInUserLocale(u"1,000"), row.thousand);
        EXPECT_EQ(ConvertInUserLocale(u"1.5"), row.oneAndHalf);
    }
    std::printf("under %ls:", user);
    for (const auto& c : kTexts) {
        const std::int64_t number = Convert(&platform::Ui4FromText, c.text);
        EXPECT_EQ(number, c.number) << Narrow(c.text);
        std::printf(" %s=%lld", Narrow(c.text).c_str(), static_cast<long long>(number));
    }
    std::printf("\n");
}

}  // namespace
