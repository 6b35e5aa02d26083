#include "localization/settings_language_search.h"

#include "platform/allocation_failure.h"
#include "regex/regex_compiled_once.h"
#include "regex/regex_match.h"
#include "regex/regex_pattern.h"

namespace {
const char16_t kLanguagePattern[] = u"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>";
constexpr std::size_t kInitialStackEntries = 256;
}  // namespace

WideString SearchSettingsLanguage(const WideString& text) {
    // The text ends at its first zero, as the engine reads a text.
    const std::size_t zero = text.find(u'\0');
    if (zero == WideString::npos) return SearchSettingsLanguageInZeroFreeText(text);
    return platform::OnAllocationFailure(WideString(), [&]() -> WideString {
        return SearchSettingsLanguageInZeroFreeText(text.substr(0, zero));
    });
}

WideString SearchSettingsLanguageInZeroFreeText(const WideString& text) {
    return SearchSettingsLanguageInZeroFreeText(text.c_str(), text.size());
}

WideString SearchSettingsLanguageInZeroFreeText(const char16_t* text, std::size_t length) {
    return platform::OnAllocationFailure(WideString(), [&]() -> WideString {
        // Compiled on the first call and shared by every later one, on any thread.
        static RegexCompiledOnce languagePattern(kLanguagePattern, 1);
        const RegexPattern* pattern = languagePattern.Get();
        if (pattern == nullptr) return WideString();
        RegexMatch match(kInitialStackEntries);
        const char16_t* next = nullptr;
        // The length spares the search a pass to find the terminator.
        if (!pattern->Search(text, length, &match, &next)) return WideString();
        if (match.GroupCount() < 1) return WideString();
        const RegexSpan group = match.Group(0);
        if (group.start == nullptr || group.end == nullptr || group.end < group.start) return WideString();
        return WideString(group.start, group.end);
    });
}
