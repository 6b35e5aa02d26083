/*
 * Maps a language code to its column in the message table by a linear search of a fixed list. The
 * search reports 0 for a null or unknown code, and the public functions turn that into the English
 * column or a plain no.
 */
#include "localization/language_column.h"

namespace {

// Index + 1 is the column.
const char16_t* const kLanguageCodes[kLanguageColumnCount] = {
    u"en", u"ar", u"bg", u"cs", u"da", u"de", u"el", u"es", u"et", u"fi",
    u"fr", u"he", u"hu", u"it", u"ja", u"ko", u"nl", u"no", u"pl", u"pp",
    u"pt", u"ro", u"ru", u"sv", u"tr", u"cz", u"x1"};

const char16_t* const kRightToLeftCodes[] = {u"ar", u"he"};

bool SameCode(const char16_t* a, const char16_t* b) {
    // Stops at the first difference or at the end of `a`, so "en" against "eng" compares zero with
    // 'g' and fails.
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The column of a listed code, 0 for any other.
std::int32_t ListedColumn(const char16_t* code) {
    if (code == nullptr) return 0;
    for (std::int32_t i = 0; i < kLanguageColumnCount; ++i) {
        if (SameCode(code, kLanguageCodes[i])) return i + 1;
    }
    return 0;
}

}  // namespace

std::int32_t LanguageColumn(const char16_t* code) {
    const std::int32_t column = ListedColumn(code);
    return column != 0 ? column : kEnglishColumn;
}

bool IsListedLanguage(const char16_t* code) { return ListedColumn(code) != 0; }

bool IsRightToLeftLanguage(const char16_t* code) {
    if (code == nullptr) return false;
    for (const char16_t* rtl : kRightToLeftCodes) {
        if (SameCode(code, rtl)) return true;
    }
    return false;
}
