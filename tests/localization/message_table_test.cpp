#include "localization/message_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "localization/language_column.h"

namespace {

const WideString kExplorerKey = u"[[Zolva Toolbar for Internet Explorer doesn't work in Windows Explorer!]]";
const WideString kHelperKey = u"[[If you see this message, you have disabled the helper object of the plugin!]]";
const WideString kExplorerEn = u"Zolva Toolbar for Internet Explorer doesn't work in Windows Explorer!";
const WideString kHelperEn = u"If you see this message, you have disabled the helper object of the plugin!";
const WideString kExplorerRu = u"Zolva Toolbar for Internet Explorer не работает в Windows Explorer!";
const WideString kHelperRu = u"Вспомогательный объект для тулбара отключен в настройках броузера.";

// A table as raw resource bytes: UTF-16LE of `text`, optionally after a BOM.
std::vector<unsigned char> TableBytes(const std::u16string& text, bool bom = true) {
    std::vector<unsigned char> bytes;
    if (bom) bytes = {0xFF, 0xFE};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

MessageMap Parse(const std::vector<unsigned char>& bytes, const char16_t* language) {
    MessageMap map;
    EXPECT_TRUE(ParseMessageTableBytes({bytes.data(), bytes.size()}, language, map));
    return map;
}

// The 27 codes of the table, in column order.
const char16_t* const kListedCodes[] = {u"en", u"ar", u"bg", u"cs", u"da", u"de", u"el", u"es", u"et",
                                        u"fi", u"fr", u"he", u"hu", u"it", u"ja", u"ko", u"nl", u"no",
                                        u"pl", u"pp", u"pt", u"ro", u"ru", u"sv", u"tr", u"cz", u"x1"};

std::string Label(const char16_t* code) {
    std::string label = "'";
    for (; *code != 0; ++code) label += *code < 128 ? static_cast<char>(*code) : '?';
    return label + "'";
}

TEST(LanguageColumn, ListedCodesAndFallback) {
    for (int i = 0; i < kLanguageColumnCount; ++i) {
        EXPECT_EQ(LanguageColumn(kListedCodes[i]), i + 1) << Label(kListedCodes[i]);
        EXPECT_TRUE(IsListedLanguage(kListedCodes[i])) << Label(kListedCodes[i]);
    }
    // A code outside the list reads the English column (never "el"'s, 7).
    for (const char16_t* code : {u"EN", u"en ", u"", u"xx", u"RU", u"ru ", u" ru", u"e", u"ell", u"??"}) {
        EXPECT_EQ(LanguageColumn(code), kEnglishColumn) << Label(code);
        EXPECT_FALSE(IsListedLanguage(code)) << Label(code);
    }
    EXPECT_EQ(LanguageColumn(nullptr), kEnglishColumn);
}

TEST(LanguageColumn, RightToLeftAreArabicAndHebrewOnly) {
    for (const char16_t* code : kListedCodes) {
        const bool rtl = std::u16string(code) == u"ar" || std::u16string(code) == u"he";
        EXPECT_EQ(IsRightToLeftLanguage(code), rtl) << Label(code);
    }
    for (const char16_t* code : {u"AR", u"he ", u"", u"ar-SA"}) EXPECT_FALSE(IsRightToLeftLanguage(code)) << Label(code);
    EXPECT_FALSE(IsRightToLeftLanguage(nullptr));
}

// The shipped table's rows as code units, split at CR LF (the text after the
// last one apart).
struct TableRows {
    std::vector<std::u16string> rows;
    std::u16string tail;
};

TableRows SplitShippedTable(const platform::ByteView& table) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < table.size; i += 2) {
        text += static_cast<char16_t>(table.data[i] | (table.data[i + 1] << 8));
    }
    TableRows out;
    std::size_t pos = 1;  // after the byte-order mark
    for (std::size_t end; (end = text.find(u"\r\n", pos)) != std::u16string::npos; pos = end + 2) {
        out.rows.push_back(text.substr(pos, end - pos));
    }
    out.tail = text.substr(pos);
    return out;
}

TEST(ShippedMessageTable, KeepsItsShape) {
    platform::ByteView table;
    ASSERT_TRUE(platform::FindModuleResource(platform::kResourceTypeRcData, kMessageTableResourceId, table));
    ASSERT_GE(table.size, 2u);
    EXPECT_EQ(table.size % 2, 0u);
    EXPECT_EQ(table.data[0], 0xFF);  // the byte-order mark, then the first key
    EXPECT_EQ(table.data[1], 0xFE);
    EXPECT_EQ(table.data[2], '[');
    for (std::size_t i = 0; i + 1 < table.size; i += 2) {
        ASSERT_FALSE(table.data[i] == 0 && table.data[i + 1] == 0) << "a NUL at byte " << i;
    }
    const TableRows split = SplitShippedTable(table);
    EXPECT_TRUE(split.tail.empty());  // the data ends right after the last CR LF
    ASSERT_EQ(split.rows.size(), 73u);
    // Rows 1 and 2 hold their texts, then 59 blank rows of 27 TABs, 7 empty
    // rows, 5 blank rows of 27 TABs; no cell holds a lone CR or LF.
    for (std::size_t r = 0; r < split.rows.size(); ++r) {
        const std::u16string& row = split.rows[r];
        const auto tabs = std::count(row.begin(), row.end(), u'\t');
        const bool empty = r >= 61 && r < 68;
        EXPECT_EQ(tabs, empty ? 0 : 27) << "row " << r + 1;
        if (r >= 2) {
            EXPECT_EQ(static_cast<std::size_t>(tabs), row.size()) << "row " << r + 1;
        }
        EXPECT_EQ(row.find_first_of(u"\r\n"), std::u16string::npos) << "row " << r + 1;
    }
}

TEST(ShippedMessageTable, EveryLanguageHasBothTexts) {
    MessageMap english, cs, cz;
    ASSERT_TRUE(ParseMessageTable(kMessageTableResourceId, u"en", english));
    for (const char16_t* code : kListedCodes) {
        MessageMap map{{u"stale", u"entry"}};
        ASSERT_TRUE(ParseMessageTable(kMessageTableResourceId, code, map)) << Label(code);
        ASSERT_EQ(map.size(), 3u) << Label(code);  // the two keys and the empty key
        EXPECT_EQ(map.at(u""), u"") << Label(code);
        const std::u16string c = code;
        for (const WideString* key : {&kExplorerKey, &kHelperKey}) {
            const WideString& text = map.at(*key);
            if (c == u"pp" || c == u"x1") {
                EXPECT_EQ(text, english.at(*key)) << Label(code);  // no known language: English
            } else if (c != u"en") {
                EXPECT_FALSE(text.empty()) << Label(code);
                EXPECT_NE(text, english.at(*key)) << Label(code);
                EXPECT_EQ(text.find_first_of(u"\t\r\n"), std::u16string::npos) << Label(code);
            }
        }
        if (c == u"cs") cs = map;
        if (c == u"cz") cz = map;
    }
    EXPECT_EQ(cz, cs);  // the table's two Czech columns
}

// An exclamation mark never wraps onto a line of its own: French sets a space
// before it, a no-break space (U+00A0); no text has an ordinary one there.
TEST(ShippedMessageTable, NoLineBreakBeforeTheExclamationMark) {
    for (const char16_t* code : kListedCodes) {
        MessageMap map;
        ASSERT_TRUE(ParseMessageTable(kMessageTableResourceId, code, map)) << Label(code);
        for (const WideString* key : {&kExplorerKey, &kHelperKey}) {
            const WideString& text = map.at(*key);
            EXPECT_EQ(text.find(u" !"), std::u16string::npos) << Label(code);
            if (std::u16string(code) == u"fr") {
                ASSERT_GE(text.size(), 2u);
                EXPECT_EQ(text.substr(text.size() - 2), u"\u00A0!");
            }
        }
    }
}

TEST(ShippedMessageTable, EnglishAndRussianAsBefore) {
    const struct {
        const char16_t* language;
        const WideString* explorer;
        const WideString* helper;
    } cases[] = {
        {u"ru", &kExplorerRu, &kHelperRu},
        {u"en", &kExplorerEn, &kHelperEn},
        // codes outside the list read English
        {u"RU", &kExplorerEn, &kHelperEn},
        {u"ru ", &kExplorerEn, &kHelperEn},
        {u"qq", &kExplorerEn, &kHelperEn},
        {u"", &kExplorerEn, &kHelperEn},
    };
    for (const auto& c : cases) {
        MessageMap map{{u"stale", u"entry"}};
        ASSERT_TRUE(ParseMessageTable(kMessageTableResourceId, c.language, map));
        ASSERT_EQ(map.size(), 3u);  // the two keys and the empty key
        EXPECT_EQ(map.at(kExplorerKey), *c.explorer) << Label(c.language);
        EXPECT_EQ(map.at(kHelperKey), *c.helper) << Label(c.language);
        EXPECT_EQ(map.at(u""), u"");
    }
}

TEST(ShippedMessageTable, MissingResourceEmptiesTheMap) {
    MessageMap map{{u"stale", u"entry"}};
    EXPECT_FALSE(ParseMessageTable(999, u"en", map));
    EXPECT_TRUE(map.empty());
}

TEST(MessageTableParser, RowShapes) {
    // key without TAB stores an empty text; lone CR and LF are content; a third
    // cell is column 2 ("ar"); nothing is trimmed.
    const auto map = Parse(TableBytes(u"bare\r\n a\rb\n \tEN\tAR\r\nk\t\t\t\t\t\tDE\r\n"), u"ar");
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(u"bare"), u"");
    EXPECT_EQ(map.at(u" a\rb\n "), u"AR");
    EXPECT_EQ(map.at(u"k"), u"");  // no "ar" cell, no "en" cell
}

TEST(MessageTableParser, LastRowWithoutCrLfIsLostAlone) {
    const auto map = Parse(TableBytes(u"one\tOne\r\ntwo\tTwo"), u"en");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(u"one"), u"One");
}

TEST(MessageTableParser, LaterRowWinsAndCellsBeyond27AreIgnored) {
    std::u16string longRow = u"k";
    for (int i = 1; i <= 30; ++i) longRow += u"\tc" + std::u16string(1, static_cast<char16_t>(u'@' + i));
    const auto map = Parse(TableBytes(u"k\tfirst\r\n" + longRow + u"\r\n"), u"x1");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(u"k"), u"c["); // column 27 is the 27th cell after the key
}

TEST(MessageTableParser, UntrustedBytes) {
    MessageMap map;
    // odd byte count: the trailing byte is no code unit; a CR at the very end has no LF
    std::vector<unsigned char> odd = TableBytes(u"a\tA\r\n");
    odd.push_back('\r');
    ASSERT_TRUE(ParseMessageTableBytes({odd.data(), odd.size()}, u"en", map));
    EXPECT_EQ(map.size(), 1u);
    // without a BOM the first unit belongs to the key; only one BOM is stepped over
    EXPECT_EQ(Parse(TableBytes(u"y\tY\r\n", false), u"en").at(u"y"), u"Y");
    EXPECT_EQ(Parse(TableBytes(u"\xFEFFz\tZ\r\n"), u"en").at(u"\xFEFFz"), u"Z");
    ASSERT_TRUE(ParseMessageTableBytes({nullptr, 0}, u"en", map));
    EXPECT_TRUE(map.empty());
}

}  // namespace
