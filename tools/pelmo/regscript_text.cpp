/*
 * Turns UTF-16 names and raw registry data into the syntax of .reg files, and result codes into
 * hex. FormatValueData tries the readable forms first, quoted text through QuoteRegText and then
 * dword, and falls back to hex bytes, so data that does not fit its type still comes out byte for
 * byte. The functions share no state.
 */
#include "tools/pelmo/regscript_text.h"

#include <cstdio>

#include "platform/ansi_code_page.h"
#include "platform/registry.h"
#include "platform/utf8.h"

WideString WidenBytes(const std::string& bytes) {
    WideString out;
    (void)platform::WidenFromAnsiCodePage(bytes.data(), bytes.size(), out);  // cannot fail on the host
    return out;
}

std::string QuoteRegText(const WideString& text) {
    WideString escaped = u"\"";
    for (char16_t u : text) {
        if (u == u'\\' || u == u'"') escaped.push_back(u'\\');
        escaped.push_back(u);
    }
    escaped.push_back(u'"');
    return ToUtf8(escaped);
}

std::string FormatValueName(const WideString& name) {
    return name.empty() ? "@" : QuoteRegText(name);
}

namespace {

std::string HexBytes(const std::vector<unsigned char>& data) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%02x" : ",%02x", data[i]);
        out += buf;
    }
    return out;
}

}  // namespace

std::string FormatValueData(std::uint32_t type, const std::vector<unsigned char>& data) {
    // The quoted form stands for the text plus one zero unit, so the data must end in one: 41 00
    // 00 00 gives "A", while 41 00 or no data goes on to hex(1):.
    if (type == platform::kRegSz && data.size() % 2 == 0 && data.size() >= 2 &&
        data[data.size() - 1] == 0 && data[data.size() - 2] == 0) {
        WideString text;
        bool quotable = true;
        for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
            const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
            // regedit drops a quoted text that spans lines, and one holding a
            // zero ends there: those go as hex(1):, as regedit writes them.
            quotable = quotable && unit != u'\r' && unit != u'\n' && unit != 0;
            text.push_back(unit);
        }
        if (quotable) return QuoteRegText(text);
    }
    if (type == platform::kRegDword && data.size() == 4) {
        char buf[16];
        // Little-endian: 0a 00 00 00 prints as dword:0000000a. The top byte is widened before the
        // shift, since 0x80 << 24 does not fit a 32-bit int.
        unsigned long number = data[0] | (data[1] << 8) | (data[2] << 16) |
                               (static_cast<unsigned long>(data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08lx", number);
        return buf;
    }
    if (type == platform::kRegBinary) return "hex:" + HexBytes(data);
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(type));
    return buf + HexBytes(data);
}

std::string FormatResult(std::int32_t result) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(result));
    return buf;
}
