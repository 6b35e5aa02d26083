#pragma once
// Finding the language in the settings file's text.
#include <cstddef>

#include "platform/wide_string.h"

// The text of group 0 of "\<LastLanguage\>{.+}\<\/LastLanguage\>", searched
// case-sensitively with the project's regex engine: from after the first opening
// tag where the pattern matches up to the last closing tag the greedy group can
// reach. Empty when nothing matches or the engine gives up (out of memory).
WideString SearchSettingsLanguage(const WideString& text);

// The same for a text that holds no zero code unit, such as ReadTextFile gives
// (the file's bytes before the first zero byte, widened: no unit of it is
// zero). The search then need not look for the text's end.
WideString SearchSettingsLanguageInZeroFreeText(const WideString& text);

// The same for text[0..length), text[length] being zero.
WideString SearchSettingsLanguageInZeroFreeText(const char16_t* text, std::size_t length);
