#pragma once
// 8-bit text of the system's ANSI code page. Win32: MultiByteToWideChar with
// CP_ACP and no flags. Host: each byte becomes the code unit of the same value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wide_string.h"

namespace platform {

// Replaces `out` with the widened `length` bytes at `text`. False, with `out`
// empty, when the text cannot be converted (on Win32 also when it is longer than
// the converter's 32-bit signed length, or its widened form longer than a
// WideString can hold). Throws std::bad_alloc as WideString does.
[[nodiscard]] bool WidenFromAnsiCodePage(const char* text, std::size_t length, WideString& out);

// The longest text, in bytes, that widening takes: the converter's 32-bit
// signed length. The host build keeps the same bound, so both refuse alike.
constexpr std::size_t kLongestAnsiText = 0x7FFFFFFF;

// Widens the `length` bytes at `text` in one pass into out[0..length), which
// the caller provides uninitialised: no byte sequence of an ANSI code page
// (single-byte, double-byte or UTF-8) widens to more code units than it has
// bytes. `units` receives the number written. False when the text cannot be
// converted or is longer than kLongestAnsiText.
[[nodiscard]] bool WidenFromAnsiCodePageInto(const char* text, std::size_t length, char16_t* out,
                                             std::size_t& units);

// The other way, for tools that write what the module will widen: the
// `length` units at `text` as the code page's bytes, so that widening gives
// them back unit for unit. False when a character has no such bytes (no
// best-fit replacements), with `unfit` the first such code point.
// Host: each unit up to U+00FF is the byte of its value.
[[nodiscard]] bool NarrowToAnsiCodePage(const char16_t* text, std::size_t length, std::string& out,
                                        std::uint32_t& unfit);

// The code page in words, for messages: "the ANSI code page (1252)" on
// Win32, "the host's stand-in for the ANSI code page (ISO 8859-1)" on the host.
std::string AnsiCodePageName();

}  // namespace platform
