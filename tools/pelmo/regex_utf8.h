#pragma once
// Command-line words and files are UTF-8; the engine searches UTF-16.
#include <string>

#include "platform/wide_string.h"

// Each invalid sequence (its longest valid-looking prefix) becomes one U+FFFD.
WideString DecodeUtf8ForRegex(const std::string& bytes);
