// The script language: replacements, tokens, tables, character stepping and
// the "D" value conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_names.h"
#include "platform/ui4_from_text.h"
#include "registrar/expand_replacements.h"
#include "registrar/replacement_map.h"
#include "registrar/script_cursor.h"
#include "registrar/script_tables.h"
#include "tests/registrar/registry_listing.h"

namespace {

using testing_registry::Narrow;
using testing_registry::Widen;

TEST(ReplacementMap, FindsTheFirstPairWithoutRegardToCase) {
    ReplacementMap map;
    ASSERT_EQ(map.Add(u"X", u"first"), kResultOk);
    // Adding a name that is already present succeeds, but Find stops at the earlier pair, so the
    // later value stays hidden.
    ASSERT_EQ(map.Add(u"x", u"second"), kResultOk);
    ASSERT_NE(map.Find(WideString(u"x")), nullptr);
    EXPECT_EQ(Narrow(*map.Find(WideString(u"x"))), "first");
    EXPECT_EQ(map.Find(WideString(u"y")), nullptr);
}

TEST(ReplacementMap, RoomStartsAtTenAndDoubles) {
    ReplacementMap map;
    EXPECT_EQ(map.Room(), 0u);
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(map.Add(Widen("N" + std::to_string(i)), u"v"), kResultOk);
        // Room grows only when a pair no longer fits: the 10th pair (i = 9) still sees 10, the
        // 11th makes it 20 and the 21st makes it 40.
        std::size_t expected = i < 10 ? 10 : (i < 20 ? 20 : 40);
        EXPECT_EQ(map.Room(), expected) << "after " << i + 1 << " pairs";
    }
    // This is the pair whose arrival forced the growth to 40, so it must have landed in the
    // enlarged storage.
    EXPECT_EQ(Narrow(map[20].name), "N20");
}

TEST(ReplacementMap, ClearEmptiesAndCanBeRefilled) {
    ReplacementMap map;
    ASSERT_EQ(map.Add(u"A", u"1"), kResultOk);
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(WideString(u"A")), nullptr);
    // Find returns the first match, so a pair left over from before Clear would show up here as
    // "1" instead of "2".
    ASSERT_EQ(map.Add(u"A", u"2"), kResultOk);
    EXPECT_EQ(Narrow(*map.Find(WideString(u"a"))), "2");
}

struct ExpansionCase {
    const char* text;
    HResult result;
    const char* expanded;  // on success
};

TEST(ExpandReplacements, ReplacesReferencesAndRefusesUnclosedUnknownAndOverlongNames) {
    // A name in a reference may have at most 31 units, so these two lengths sit on either side of
    // the limit. Add accepts both; the 32-unit name is refused only when a script refers to it.
    const std::string name31(31, 'N'), name32(32, 'N');
    ReplacementMap map;
    ASSERT_EQ(map.Add(u"Module", u"C:\\A.DLL"), kResultOk);
    ASSERT_EQ(map.Add(u"X", u"first"), kResultOk);
    ASSERT_EQ(map.Add(u"x", u"second"), kResultOk);
    // Expansion is a single pass: the percent signs in this value are copied as they are and not
    // looked up, so %Outer% gives "%OTHER%" even though no such name exists.
    ASSERT_EQ(map.Add(u"Outer", u"%OTHER%"), kResultOk);
    ASSERT_EQ(map.Add(u"a b'c", u"spaced"), kResultOk);
    ASSERT_EQ(map.Add(u"Empty", u""), kResultOk);
    ASSERT_EQ(map.Add(Widen(name31), u"thirty-one"), kResultOk);
    ASSERT_EQ(map.Add(Widen(name32), u"thirty-two"), kResultOk);

    // The cases below keep only pointers from c_str(), so these strings need names that outlive
    // the loop.
    const std::string ref31 = "%" + name31 + "%", ref32 = "%" + name32 + "%";
    const std::string unclosedLong = "%" + std::string(40, 'L');
    // A doubled percent sign stands for one literal sign, so "%%MODULE%%" reads as "%%", plain
    // text, "%%" and gives "%MODULE%" without a lookup. Failures come in two kinds: a closed
    // reference with an overlong name gives kResultFail, while an unclosed or unknown one gives
    // kResultDispException. An unclosed reference gives the latter even with 40 letters after the
    // sign.
    const ExpansionCase cases[] = {
        {"'%MODULE%'", kResultOk, "'C:\\A.DLL'"},
        {"'%module%'", kResultOk, "'C:\\A.DLL'"},
        {"100%%", kResultOk, "100%"},
        {"%%MODULE%%", kResultOk, "%MODULE%"},
        {"%x%", kResultOk, "first"},
        {"%Outer%", kResultOk, "%OTHER%"},
        {"<%a b'c%>", kResultOk, "<spaced>"},
        {"[%Empty%]", kResultOk, "[]"},
        {"", kResultOk, ""},
        {ref31.c_str(), kResultOk, "thirty-one"},
        {ref32.c_str(), kResultFail, nullptr},
        {"%", kResultDispException, nullptr},
        {"abc %", kResultDispException, nullptr},
        {"%ABC", kResultDispException, nullptr},
        {unclosedLong.c_str(), kResultDispException, nullptr},
        {"%NOPE%", kResultDispException, nullptr},
        {"%Module% %NOPE%", kResultDispException, nullptr},
    };
    for (const ExpansionCase& c : cases) {
        WideString expanded = u"stale";
        EXPECT_EQ(ExpandReplacements(Widen(c.text).c_str(), map, expanded), c.result) << c.text;
        // On failure the output must be empty, neither the old "stale" nor the part already
        // expanded, as "%Module% %NOPE%" shows. The null in c.expanded is not read then.
        EXPECT_EQ(Narrow(expanded), c.result == kResultOk ? c.expanded : "") << c.text;
    }
}

TEST(ExpandReplacements, CopiesSurrogatePairsWhole) {
    ReplacementMap map;
    // The high surrogate at the end is followed by the terminator, which must not be taken for its
    // second half, or copying would run past the text.
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, u'%', u'%', 0xD800, 0};  // last: lone high
    WideString expanded;
    ASSERT_EQ(ExpandReplacements(text, map, expanded), kResultOk);
    EXPECT_EQ(expanded, WideString({u'a', 0xD83D, 0xDE00, u'%', 0xD800}));
}

// Reads tokens until the text ends; the last entry is the failing result.
std::vector<std::string> Tokens(const WideString& text, HResult& last) {
    // The cursor points into the caller's text, which has to stay alive until the loop ends. The
    // loop itself ends because a read either moves forward or fails.
    ScriptCursor cursor;
    cursor.position = text.c_str();
    TokenBuffer buffer;
    std::vector<std::string> out;
    for (;;) {
        last = cursor.ReadToken(buffer);
        if (Failed(last)) return out;
        out.push_back(Narrow(buffer.units));
    }
}

struct TokenCase {
    std::string text;
    std::vector<std::string> tokens;
    // Running out of text and refusing a token give the same result here, so the token list is
    // what shows how far reading got.
    HResult end;  // the result of the read after the last token
};

TEST(ReadToken, SplitsAtBlanksUndoublesQuotesAndRefusesOverlongTokens) {
    // The limits differ by one: a quoted token holds up to 4094 units, an unquoted one up to 4095.
    const std::string q4094(4094, 'q'), u4095(4095, 'u');
    // Inside quotes a doubled quote gives one literal quote, so '''''' is an opening quote, two
    // doubled ones and a closing quote, and yields two quotes. In an unquoted token a quote is an
    // ordinary character, as in a'b. A closing quote ends its token even with no blank after it,
    // so 'abc'def gives two tokens.
    const TokenCase cases[] = {
        {"'it''s'", {"it's"}, kResultDispException},
        {"''", {""}, kResultDispException},
        {"'''' ''''''", {"'", "''"}, kResultDispException},
        {"'abc'def", {"abc", "def"}, kResultDispException},
        {"Key=s", {"Key=s"}, kResultDispException},
        {"Key = s 'x'", {"Key", "=", "s", "x"}, kResultDispException},
        {"a'b c", {"a'b", "c"}, kResultDispException},
        {"{5E0C}\r\n\t}", {"{5E0C}", "}"}, kResultDispException},
        {"'two words' '{'", {"two words", "{"}, kResultDispException},
        {"", {}, kResultDispException},
        {" \t\r\n ", {}, kResultDispException},
        {"ok 'abc", {"ok"}, kResultDispException},
        {"'" + q4094 + "'", {q4094}, kResultDispException},
        {"'" + q4094 + "q'", {}, kResultDispException},
        {"'" + q4094 + "''", {}, kResultDispException},
        {u4095, {u4095}, kResultDispException},
        {u4095 + "u", {}, kResultDispException},
    };
    for (const TokenCase& c : cases) {
        HResult last = kResultOk;
        EXPECT_EQ(Tokens(Widen(c.text), last), c.tokens) << c.text.substr(0, 40);
        EXPECT_EQ(last, c.end) << c.text.substr(0, 40);
    }
}

TEST(ReadToken, EndOfTextLeavesBufferAndPosition) {
    const WideString text = u"  ";
    ScriptCursor cursor;
    cursor.position = text.c_str();
    TokenBuffer buffer;
    // Marks the buffer, so that a read which finds no token can be seen to leave the previous
    // contents alone.
    buffer.units[0] = u'k';
    buffer.units[1] = 0;
    EXPECT_EQ(cursor.ReadToken(buffer), kResultDispException);
    EXPECT_EQ(buffer.units[0], u'k');
    // The two blanks are skipped before the end is noticed, so the cursor has moved to the
    // terminator and stays there.
    EXPECT_EQ(*cursor.position, 0);
}

TEST(ReadToken, PositionRestsOnTheBlankAfterAnUnquotedToken) {
    const WideString text = u"abc\tdef";
    ScriptCursor cursor;
    cursor.position = text.c_str();
    TokenBuffer buffer;
    ASSERT_EQ(cursor.ReadToken(buffer), kResultOk);
    // The blank that ends a token is not consumed; the next read skips it along with other leading
    // blanks.
    EXPECT_EQ(*cursor.position, u'\t');
}

TEST(ReadToken, SurrogatePairsAreOneCharacter) {
    // A pair inside a quoted token is copied whole; one that would take the
    // token past 4094 units is refused rather than cut.
    WideString pair = {0xD83D, 0xDE00};
    HResult last = kResultOk;
    WideString text = u"'" + pair + u"'";
    EXPECT_EQ(Tokens(text, last), std::vector<std::string>{"\\ud83d\\ude00"});

    // 4092 + 2 units make exactly 4094, the quoted limit. With 4093 before the pair there is room
    // for one more unit but not for two, so the whole token is refused.
    WideString fits = u"'" + WideString(4092, u'q') + pair + u"'";
    EXPECT_EQ(Tokens(fits, last).size(), 1u);
    WideString over = u"'" + WideString(4093, u'q') + pair + u"'";
    EXPECT_TRUE(Tokens(over, last).empty());
    EXPECT_EQ(last, kResultDispException);

    // A lone high surrogate at the end steps onto the terminator, not past it.
    WideString lone = {u'a', 0xD800};
    EXPECT_EQ(Tokens(lone, last), std::vector<std::string>{"a\\ud800"});
}

TEST(ReadToken, ValueNameBufferHoldsAtMost259Units) {
    // With both limits set to the same number, the quoted and the unquoted form must accept 259
    // units and refuse 260.
    for (const std::string& quote : {std::string(), std::string("'")}) {
        for (std::size_t length : {259u, 260u}) {
            WideString text = Widen(quote + std::string(length, 'v') + quote + " =");
            ScriptCursor cursor;
            cursor.position = text.c_str();
            // The array has one element more than the reader is told about. A terminator written
            // one place too far for the 260-unit name would overwrite the '#' there.
            char16_t name[kValueNameUnits + 1];
            name[kValueNameUnits] = u'#';  // a guard just past the buffer
            HResult hr = cursor.ReadToken(name, kValueNameUnits - 1, kValueNameUnits - 1);
            EXPECT_EQ(hr, length == 259 ? kResultOk : kResultDispException) << quote << length;
            EXPECT_EQ(name[kValueNameUnits], u'#');
        }
    }
}

TEST(NextCharacter, StepsOneUnitOrOnePairAndStopsAtTheEnd) {
    // Index 1 starts a valid pair, index 3 is a low surrogate with no high one of its own, index 4
    // is a high surrogate followed by a letter, and index 6 is the end.
    const char16_t text[] = {u'a', 0xD83D, 0xDE00, 0xDE00, 0xD800, u'b', 0};
    EXPECT_EQ(NextCharacter(text), text + 1);
    EXPECT_EQ(NextCharacter(text + 1), text + 3);  // a pair
    EXPECT_EQ(NextCharacter(text + 3), text + 4);  // a lone low surrogate
    EXPECT_EQ(NextCharacter(text + 4), text + 5);  // a high surrogate without its pair
    // Stepping at the terminator stays in place, so a loop that steps once too often cannot leave
    // the text.
    EXPECT_EQ(NextCharacter(text + 6), text + 6);  // the terminator
    const char16_t end[] = {0xD83D, 0};
    EXPECT_EQ(NextCharacter(end), end + 1);
}

TEST(LookupRootKey, WholeTokenWithoutRegardToCase) {
    // kNoKey marks a miss. A root followed by a path is a miss too, so a caller has to pass the
    // root name alone. "HKC" and "HKEY_CLASSES_ROOTS" are one letter short and one too long, and
    // would catch a comparison that stops at the shorter string.
    const struct {
        const char16_t* token;
        platform::RegistryKey key;
    } cases[] = {
        {u"hkcr", platform::kClassesRoot},          {u"HKCR", platform::kClassesRoot},
        {u"HKEY_Classes_Root", platform::kClassesRoot}, {u"HKCU", platform::kCurrentUser},
        {u"HKEY_CURRENT_USER", platform::kCurrentUser}, {u"HKLM", platform::kLocalMachine},
        {u"HKEY_LOCAL_MACHINE", platform::kLocalMachine}, {u"HKU", platform::kUsers},
        {u"HKEY_USERS", platform::kUsers},            {u"HKPD", platform::kPerformanceData},
        {u"HKEY_PERFORMANCE_DATA", platform::kPerformanceData},
        {u"HKDD", platform::kDynData},                {u"HKEY_DYN_DATA", platform::kDynData},
        {u"HKCC", platform::kCurrentConfig},          {u"HKEY_CURRENT_CONFIG", platform::kCurrentConfig},
        {u"HKCR\\Software", platform::kNoKey},        {u"HKC", platform::kNoKey},
        {u"", platform::kNoKey},                      {u"HKEY_CLASSES_ROOTS", platform::kNoKey},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookupRootKey(c.token), c.key) << Narrow(c.token);
    }
}

TEST(LookupValueType, ThreeLettersInEitherCase) {
    EXPECT_EQ(LookupValueType(u"s"), kTypeBstr);
    EXPECT_EQ(LookupValueType(u"S"), kTypeBstr);
    EXPECT_EQ(LookupValueType(u"d"), kTypeUi4);
    EXPECT_EQ(LookupValueType(u"D"), kTypeUi4);
    EXPECT_EQ(LookupValueType(u"b"), kTypeUi1);
    EXPECT_EQ(LookupValueType(u"B"), kTypeUi1);
    // The whole token has to match: "SZ" and "s " begin with a valid letter and are still refused.
    for (const char16_t* none : {u"x", u"E", u"M", u"SZ", u"", u"s "}) {
        EXPECT_EQ(LookupValueType(none), kTypeNone) << Narrow(none);
    }
}

TEST(Keywords, WholeTokenWithoutRegardToCase) {
    EXPECT_TRUE(IsKeyword(u"val", kKeywordVal));
    EXPECT_TRUE(IsKeyword(u"VAL", kKeywordVal));
    EXPECT_TRUE(IsKeyword(u"Val", kKeywordVal));
    // The token begins with the keyword but goes on, so a prefix comparison would wrongly accept
    // it.
    EXPECT_FALSE(IsKeyword(u"Value", kKeywordVal));
    EXPECT_TRUE(IsKeyword(u"forceremove", kKeywordForceRemove));
    EXPECT_TRUE(IsKeyword(u"NOREMOVE", kKeywordNoRemove));
    EXPECT_TRUE(IsKeyword(u"delete", kKeywordDelete));
    EXPECT_TRUE(IsProtectedKeyName(u"clsid"));
    EXPECT_TRUE(IsProtectedKeyName(u"TypeLib"));
    EXPECT_FALSE(IsProtectedKeyName(u"CLSIDs"));
}

// No single offset covers these pairs: 0x430 moves by 0x20, 0x451 by 0x50 and 0x101 by 1, while
// 0xFF maps upwards to 0x178. An upper-case unit must map to itself, so that folding twice changes
// nothing.
TEST(UpperCaseUnit, MapsLettersBeyondAscii) {
    const struct {
        char16_t lower, upper;
    } pairs[] = {{u'a', u'A'}, {u'z', u'Z'}, {0xE9, 0xC9}, {0xFF, 0x178}, {0x101, 0x100},
                 {0x13A, 0x139}, {0x3B1, 0x391}, {0x3C2, 0x3A3}, {0x430, 0x410}, {0x451, 0x401},
                 {0xFF41, 0xFF21}};
    for (const auto& p : pairs) {
        EXPECT_EQ(platform::UpperCaseUnit(p.lower), p.upper) << std::hex << p.lower;
        EXPECT_EQ(platform::UpperCaseUnit(p.upper), p.upper) << std::hex << p.upper;
    }
    // These have no single-unit upper case. '[' comes right after 'Z', and 0xF7 lies among
    // lower-case letters, so a plain range check would change it.
    for (char16_t same : {u'_', u'[', u'~', u'1', char16_t(0xF7), char16_t(0xDF)}) {
        EXPECT_EQ(platform::UpperCaseUnit(same), same);
    }
}

TEST(Ui4FromTextStandIn, ConvertsDecimalHexAndOctalThatFit32Bits) {
    // Pairs such as 4294967295 and 4294967296 sit on both sides of the 32-bit limit, in decimal
    // and in hex. Hex takes the prefix &H, so &H1A is 16 + 10 = 26, and octal takes &O, so &O17 is
    // 8 + 7 = 15; the 0x form is refused.
    const struct {
        const char16_t* text;
        bool converts;
        std::uint32_t value;
    } cases[] = {
        {u"5", true, 5},
        {u"0", true, 0},
        {u"007", true, 7},
        {u"+12", true, 12},
        {u" 42\t", true, 42},
        {u"4294967295", true, 0xFFFFFFFFu},
        {u"&H1A", true, 0x1A},
        {u"&hffffffff", true, 0xFFFFFFFFu},
        {u"&O17", true, 15},
        {u"4294967296", false, 0},
        {u"&H100000000", false, 0},
        {u"", false, 0},
        {u"  ", false, 0},
        {u"-1", false, 0},
        {u"1.5", true, 2},     // rounded half to even, in the invariant locale
        {u"1,000", true, 1000},  // ',' groups thousands there
        {u"0x10", false, 0},
        {u"12a", false, 0},
        {u"&H", false, 0},
        {u"&O8", false, 0},
        {u"1 2", false, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects. It must survive a failed conversion, so a caller has to
        // test the returned bool and not the number.
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(platform::Ui4FromTextStandIn(c.text, value), c.converts) << Narrow(c.text);
        if (c.converts) EXPECT_EQ(value, c.value) << Narrow(c.text);
        else EXPECT_EQ(value, 0xDEADBEEFu) << Narrow(c.text);
    }
}

}  // namespace
