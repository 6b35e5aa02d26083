#pragma once
// 8-bit text of the system's ANSI code page. Win32: MultiByteToWideChar with
// CP_ACP and no flags. Host: each byte becomes the code unit of the same value.
#include <cstddef>

#include "platform/wide_string.h"

namespace platform {

// Replaces `out` with the widened `length` bytes at `text`. False, with `out`
// empty, when the text cannot be converted (on Win32 also when it is longer than
// the converter's 32-bit signed length, or its widened form longer than a
// WideString can hold). Throws std::bad_alloc as WideString does.
[[nodiscard]] bool WidenFromAnsiCodePage(const char* text, std::size_t length, WideString& out);

}  // namespace platform
