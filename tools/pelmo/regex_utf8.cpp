/*
 * Decodes UTF-8 into UTF-16 and has no failure result. The loop takes one sequence at a time,
 * checks each byte while it gathers the code point, and gives a complete one to Append. A broken
 * sequence yields one replacement unit, and decoding resumes at the first byte that did not fit.
 */
#include "tools/pelmo/regex_utf8.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void Append(WideString& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D and its low ten bits 0x200
        // give DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace

WideString DecodeUtf8ForRegex(const std::string& bytes) {
    WideString out;
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Length, payload of the lead byte, and the range allowed for the
        // second byte (which rules out overlong forms, surrogates and values
        // past U+10FFFF).
        size_t length;
        char32_t cp;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j < length && i + j < n; ++j) {
            const unsigned char b = static_cast<unsigned char>(bytes[i + j]);
            const unsigned char lo = j == 1 ? low : 0x80;
            const unsigned char hi = j == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        // For E2 82 41 the loop stops with j at 2: one U+FFFD stands for E2 82, and 41 is then
        // read as A. Input that ends early takes the same path.
        if (j < length) {
            out.push_back(kReplacement);
            i += j;
            continue;
        }
        Append(out, cp);
        i += length;
    }
    return out;
}
