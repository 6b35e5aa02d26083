#pragma once
// Generated settings files for the benchmark: realistic XML of the companion
// application (declaration, nested sections, attributes, CDATA, non-ASCII
// UTF-8 text, CR LF line ends), always the same bytes for a case and size.
#include <cstddef>
#include <string>

enum class SettingsCase {
    NearStart,    // (a) the element near the start
    NearEnd,      // (b) the element near the end
    Absent,       // (c) no element
    Unclosed,     // (d) an opening tag near the start, no closing tag anywhere
    EveryUnclosed // (e) every element opens the tag, none closes it
};

constexpr SettingsCase kSettingsCases[] = {SettingsCase::NearStart, SettingsCase::NearEnd, SettingsCase::Absent,
                                           SettingsCase::Unclosed, SettingsCase::EveryUnclosed};

// "a" .. "e", and a few words for the table.
const char* SettingsCaseLetter(SettingsCase c);
const char* SettingsCaseTitle(SettingsCase c);

// Exactly `size` bytes.
std::string GenerateSettingsFile(SettingsCase c, std::size_t size);

// The language the search must find, empty when nothing matches.
std::string ExpectedLanguage(SettingsCase c);
