/*
 * Narrows by storing each unit as one byte, giving up at the first unit above 0xFF with the output
 * emptied.
 */
#include "platform/ansi_code_page.h"

#include "platform/utf16.h"

namespace platform {

bool NarrowToAnsiCodePage(const char16_t* text, std::size_t length, std::string& out, std::uint32_t& unfit) {
    out.clear();
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] > 0xFF) {
            unfit = text[i];
            // The pair D83D DE00 is reported as 1F600; an unpaired surrogate keeps its own value.
            if (i + 1 < length && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1])) {
                unfit = JoinSurrogates(text[i], text[i + 1]);
            }
            out.clear();
            return false;
        }
        out.push_back(static_cast<char>(text[i]));
    }
    return true;
}

std::string AnsiCodePageName() { return "the host's stand-in for the ANSI code page (ISO 8859-1)"; }

}  // namespace platform
