#pragma once
// The tree's one UTF-8 codec, for the host-side text paths (file names, tool
// input and output). Callers choose what a lone surrogate becomes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/utf16.h"
#include "platform/wide_string.h"

// The code point at text[i]; a surrogate pair is joined and i moves onto its
// second unit. Any other unit, a lone surrogate included, is returned as is.
std::uint32_t CodePointAt(const WideString& text, std::size_t& i);

// Appends the UTF-8 bytes of a code point (a surrogate as its three bytes).
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// UTF-16 to UTF-8; a lone surrogate becomes its three bytes.
std::string ToUtf8(const WideString& text);

// UTF-8 to UTF-16. Each invalid sequence (the longest start of one that could
// still have been valid) becomes one U+FFFD, so "a\xE2\x82b" is three units.
// False when anything was replaced. With `encodedSurrogates`, the three bytes
// of a surrogate code point give that unit (how ToUtf8 writes a lone one).
bool DecodeUtf8(const std::string& bytes, WideString& text, bool encodedSurrogates = false);

// The same, for text where a replacement is no error.
WideString Utf16FromUtf8(const std::string& text);
