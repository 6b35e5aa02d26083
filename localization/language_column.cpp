#include "localization/language_column.h"

namespace {

// Index + 1 is the column.
const char16_t* const kLanguageCodes[kLanguageColumnCount] = {
    u"en", u"ar", u"bg", u"cs", u"da", u"de", u"el", u"es", u"et", u"fi",
    u"fr", u"he", u"hu", u"it", u"ja", u"ko", u"nl", u"no", u"pl", u"pp",
    u"pt", u"ro", u"ru", u"sv", u"tr", u"cz", u"x1"};

constexpr std::int32_t kUnknownLanguageColumn = 7;

bool SameCode(const char16_t* a, const char16_t* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

std::int32_t LanguageColumn(const char16_t* code) {
    if (code == nullptr) return kUnknownLanguageColumn;
    for (std::int32_t i = 0; i < kLanguageColumnCount; ++i) {
        if (SameCode(code, kLanguageCodes[i])) return i + 1;
    }
    return kUnknownLanguageColumn;
}
