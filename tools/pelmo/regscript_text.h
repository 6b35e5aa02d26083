#pragma once
// Text conversions and value formatting shared by `pelmo regscript` and its
// .reg reader and writer.
#include <cstdint>
#include <string>
#include <vector>

// ToUtf8 writes a lone surrogate as its three bytes, so every text survives a
// round trip through a .reg file.
#include "platform/utf8.h"
#include "platform/wide_string.h"

// The bytes widened as the module widens its script (platform's ANSI code
// page; on the host each byte becomes the code unit of the same value).
WideString WidenBytes(const std::string& bytes);

// Text as a .reg file quotes it: `\` and `"` escaped, everything else as is.
std::string QuoteRegText(const WideString& text);

// `@` for the default value, else the quoted name.
std::string FormatValueName(const WideString& name);

// The right-hand side of a value line: "text", dword:0000000a, hex:0a,1b or,
// for other types (and data that does not fit its type, such as a REG_SZ
// holding a line break or a zero, which a quoted text cannot carry), hex(N):...
std::string FormatValueData(std::uint32_t type, const std::vector<unsigned char>& data);

// "0x%08x".
std::string FormatResult(std::int32_t result);
