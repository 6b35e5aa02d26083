#include "tools/pelmo/utf16_text.h"

#include <cstdio>

#include "platform/text_file.h"
#include "platform/utf8.h"

WideString Utf16FromUtf8(const std::string& text) {
    WideString out;
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((byteAt(i + k) & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (byteAt(i + k) & 0x3F);
        }
        static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        if (!valid) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

std::string JsonString(const WideString& text) {
    std::string out = "\"";
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case u'"': out += "\\\""; continue;
            case u'\\': out += "\\\\"; continue;
            case u'\b': out += "\\b"; continue;
            case u'\f': out += "\\f"; continue;
            case u'\n': out += "\\n"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\t': out += "\\t"; continue;
            default: break;
        }
        const std::uint32_t c = CodePointAt(text, i);
        if (c < 0x20 || IsSurrogate(c)) {
            std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
            out += escape;
            continue;
        }
        AppendUtf8(out, c);
    }
    out += "\"";
    return out;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    platform::SharedReadFile file;
    std::uint64_t length = 0;
    if (!file.Open(Utf16FromUtf8(path)) || !file.Length(length) || length >= bytes.max_size()) return false;
    std::string read(static_cast<std::size_t>(length), '\0');
    if (length != 0 && file.Read(&read[0], read.size()) != read.size()) return false;
    bytes.swap(read);
    return true;
}
