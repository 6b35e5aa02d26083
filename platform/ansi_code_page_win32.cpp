/*
 * Widens ANSI text with MultiByteToWideChar, either into a string measured by a first call or
 * straight into the caller's buffer. Empty input is answered beforehand, because the converter
 * treats a length of zero as an error.
 */
#include "platform/ansi_code_page.h"

#include <windows.h>

#include <climits>

namespace platform {

bool WidenFromAnsiCodePage(const char* text, std::size_t length, WideString& out) {
    out.clear();
    if (length == 0) return true;
    if (text == nullptr || length > static_cast<std::size_t>(INT_MAX)) return false;
    const int size = static_cast<int>(length);
    // With no output buffer the call just returns the number of code units needed.
    const int units = MultiByteToWideChar(CP_ACP, 0, text, size, nullptr, 0);
    // A 32-bit process's string holds fewer code units than a 32-bit length
    // expresses: a text that would not fit does not convert.
    if (units <= 0 || static_cast<std::size_t>(units) > out.max_size()) return false;
    out.resize(static_cast<std::size_t>(units));
    const int written = MultiByteToWideChar(CP_ACP, 0, text, size, reinterpret_cast<wchar_t*>(&out[0]), units);
    if (written <= 0) {
        out.clear();
        return false;
    }
    // Trims the string to what the second call reports as written.
    out.resize(static_cast<std::size_t>(written));
    return true;
}

bool WidenFromAnsiCodePageInto(const char* text, std::size_t length, char16_t* out, std::size_t& units) {
    units = 0;
    if (length == 0) return true;
    if (text == nullptr || out == nullptr || length > kLongestAnsiText) return false;
    const int size = static_cast<int>(length);
    // The byte count serves as the capacity too, which saves the measuring call; the caller's
    // buffer must have that many places.
    const int written = MultiByteToWideChar(CP_ACP, 0, text, size, reinterpret_cast<wchar_t*>(out), size);
    if (written <= 0) return false;
    units = static_cast<std::size_t>(written);
    return true;
}

}  // namespace platform
