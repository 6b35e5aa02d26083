#pragma once
// Moving UTF-16 text between the command line and the engines.
#include <string>

#include "platform/wide_string.h"

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
WideString Utf16FromUtf8(const std::string& text);

// One JSON string literal: quotes, backslashes and control characters escaped
// (\b \f \n \r \t, others as \u00XX), other text as UTF-8; a lone surrogate,
// which UTF-8 cannot carry, as \uXXXX.
std::string JsonString(const WideString& text);

// The whole file's bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
