#include "localization/message_table.h"

#include <gtest/gtest.h>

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

TEST(LanguageColumn, ListedCodesAndFallback) {
    const struct {
        const char16_t* code;
        int column;
    } cases[] = {{u"en", 1}, {u"ar", 2}, {u"cs", 4}, {u"de", 6}, {u"el", 7}, {u"ru", 23},
                 {u"cz", 26}, {u"x1", 27}, {u"EN", 7}, {u"en ", 7}, {u"", 7}, {u"xx", 7}};
    for (const auto& c : cases) EXPECT_EQ(LanguageColumn(c.code), c.column) << std::u16string(c.code).size();
}

TEST(ShippedMessageTable, IsExactlyTheShippedBytes) {
    platform::ByteView table;
    ASSERT_TRUE(platform::FindModuleResource(platform::kResourceTypeRcData, kMessageTableResourceId, table));
    EXPECT_EQ(table.size, 4716u);
    EXPECT_EQ(table.data[0], 0xFF);
    EXPECT_EQ(table.data[1], 0xFE);
    EXPECT_EQ(table.data[table.size - 4], '\r');
    EXPECT_EQ(table.data[table.size - 2], '\n');
}

TEST(ShippedMessageTable, ParsesForEachLanguage) {
    const struct {
        const char16_t* language;
        const WideString* explorer;
        const WideString* helper;
    } cases[] = {
        {u"ru", &kExplorerRu, &kHelperRu},
        {u"en", &kExplorerEn, &kHelperEn},
        {u"de", &kExplorerEn, &kHelperEn},  // empty column: English
        {u"RU", &kExplorerEn, &kHelperEn},  // not a listed code
        {u"qq", &kExplorerEn, &kHelperEn},
    };
    for (const auto& c : cases) {
        MessageMap map{{u"stale", u"entry"}};
        ASSERT_TRUE(ParseMessageTable(kMessageTableResourceId, c.language, map));
        ASSERT_EQ(map.size(), 3u);  // the two keys and the empty key
        EXPECT_EQ(map.at(kExplorerKey), *c.explorer);
        EXPECT_EQ(map.at(kHelperKey), *c.helper);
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
