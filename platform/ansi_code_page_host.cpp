/*
 * Widens text by turning each byte into one code unit of the same value, so the output is as long
 * as the input. Empty input succeeds before the pointers are checked.
 */
#include "platform/ansi_code_page.h"

namespace platform {

bool WidenFromAnsiCodePage(const char* text, std::size_t length, WideString& out) {
    out.clear();
    if (length == 0) return true;
    if (text == nullptr) return false;
    out.resize(length);
    // Without the cast, a signed char 0xE9 would widen to 0xFFE9 instead of 0x00E9.
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
    return true;
}

bool WidenFromAnsiCodePageInto(const char* text, std::size_t length, char16_t* out, std::size_t& units) {
    units = 0;
    if (length == 0) return true;
    if (text == nullptr || out == nullptr || length > kLongestAnsiText) return false;
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(text[i]);
    units = length;
    return true;
}

}  // namespace platform
