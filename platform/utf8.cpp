/*
 * Converts text between UTF-16 and UTF-8 one code point at a time, keeping no state between calls.
 * Encoding takes code points from CodePointAt, which joins pairs, and hands them to AppendUtf8,
 * which writes one to four bytes. Decoding checks a sequence against the ranges its lead byte
 * allows before it writes units. Bad input stops neither direction: a lone surrogate is encoded as
 * it stands, and bad bytes give U+FFFD.
 */
#include "platform/utf8.h"

std::uint32_t CodePointAt(const WideString& text, std::size_t& i) {
    const std::uint32_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        // Leaves i on the low unit, so the increment in ToUtf8's loop steps past the pair.
        ++i;
        return JoinSurrogates(c, text[i]);
    }
    return c;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC: the top 4 bits, then 6 and 6.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

constexpr char16_t kReplacement = 0xFFFD;

void Append(WideString& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        out.push_back(HighSurrogateOf(cp));
        out.push_back(LowSurrogateOf(cp));
    }
}

}  // namespace

bool DecodeUtf8(const std::string& bytes, WideString& out, bool encodedSurrogates) {
    out.clear();
    bool valid = true;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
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
        std::size_t length;
        char32_t cp;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 could only begin overlong forms, so they fall to the last branch with stray
        // continuation bytes and F5 to FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            // ED A0 to ED BF would begin D800 to DFFF.
            if (lead == 0xED && !encodedSurrogates) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out.push_back(kReplacement);
            valid = false;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < length && i + j < n; ++j) {
            const unsigned char b = static_cast<unsigned char>(bytes[i + j]);
            const unsigned char lo = j == 1 ? low : 0x80;
            const unsigned char hi = j == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (j < length) {
            out.push_back(kReplacement);
            valid = false;
            // The byte that broke the sequence is not skipped but read again as a lead; j is at
            // least 1, so the loop always advances.
            i += j;
            continue;
        }
        // An encoded surrogate is below 0x10000 and goes out as one unit; a high one followed by a
        // low one thus forms an ordinary pair.
        Append(out, cp);
        i += length;
    }
    return valid;
}

WideString Utf16FromUtf8(const std::string& text) {
    WideString out;
    (void)DecodeUtf8(text, out);
    return out;
}

std::string ToUtf8(const WideString& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) AppendUtf8(out, CodePointAt(text, i));
    return out;
}
