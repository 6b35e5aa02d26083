#include "platform/ansi_code_page.h"

#include <windows.h>

#include <climits>

#include "platform/utf16.h"

namespace platform {

namespace {

// One character's bytes in the ANSI code page, when they widen back to it.
bool NarrowCharacter(const wchar_t* units, int count, std::string& out) {
    const UINT codePage = GetACP();
    // UTF-8 takes neither flag nor default-character report.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = codePage == CP_UTF8 ? nullptr : &usedDefault;
    char bytes[8];
    const int size = WideCharToMultiByte(CP_ACP, flags, units, count, bytes, sizeof bytes, nullptr, used);
    if (size <= 0 || usedDefault) return false;
    wchar_t back[4];
    const int widened = MultiByteToWideChar(CP_ACP, 0, bytes, size, back, 4);
    if (widened != count) return false;
    for (int i = 0; i < count; ++i) {
        if (back[i] != units[i]) return false;
    }
    out.append(bytes, static_cast<std::size_t>(size));
    return true;
}

}  // namespace

bool NarrowToAnsiCodePage(const char16_t* text, std::size_t length, std::string& out, std::uint32_t& unfit) {
    out.clear();
    const wchar_t* units = reinterpret_cast<const wchar_t*>(text);
    // A character at a time: a code page's bytes for a whole text are its
    // characters' bytes in order, and the first unfit one is named.
    for (std::size_t i = 0; i < length;) {
        const int count = IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1]) ? 2 : 1;
        if (!NarrowCharacter(units + i, count, out)) {
            unfit = count == 2 ? JoinSurrogates(text[i], text[i + 1]) : text[i];
            out.clear();
            return false;
        }
        i += static_cast<std::size_t>(count);
    }
    return true;
}

std::string AnsiCodePageName() { return "the ANSI code page (" + std::to_string(GetACP()) + ")"; }

}  // namespace platform
