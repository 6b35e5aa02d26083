#pragma once
// UTF-16 to UTF-8 building blocks for the host-side text paths (file names,
// tool output). Callers choose what a lone surrogate becomes.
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
