#include "tools/pelmo/utf16_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_by_name.h"
#include "platform/utf8.h"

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
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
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
            i += j;
            continue;
        }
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

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : platform::OpenFileByName(path, "rb");
    int reason = errno;
    std::string read;
    if (file != nullptr) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) read.append(buffer, got);
        reason = errno;  // a directory opens, and its first read fails
        const bool failed = std::ferror(file) != 0;
        if (!standardInput) std::fclose(file);
        if (!failed) {
            bytes.swap(read);
            return true;
        }
    }
    error = "cannot read '" + path + "': " + std::strerror(reason);
    return false;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = platform::OpenFileByName(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

namespace {
int g_outputError = 0;  // the first failure to write standard output
}  // namespace

void FlushOutput() {
    if (std::fflush(stdout) != 0 && g_outputError == 0) g_outputError = errno != 0 ? errno : EIO;
}

bool FinishOutput(std::string& error) {
    FlushOutput();
    if (g_outputError == 0 && std::ferror(stdout) == 0) return true;
    error = std::string("cannot write the output: ") +
            std::strerror(g_outputError != 0 ? g_outputError : EIO);
    return false;
}
