/*
 * Builds JSON literals in memory and settles whether standard output was really written. Flushes
 * may happen repeatedly during a run; their outcome gathers in one file-level variable that the
 * final check reads after a last flush.
 */
#include "tools/pelmo/utf16_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/utf8.h"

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

namespace {
int g_outputError = 0;  // the first failure to write standard output
}  // namespace

void FlushOutput() {
    // Zero means no failure, so a failed flush with errno 0 is stored as EIO.
    if (std::fflush(stdout) != 0 && g_outputError == 0) g_outputError = errno != 0 ? errno : EIO;
}

bool FinishOutput(std::string& error) {
    FlushOutput();
    // ferror also catches writes that failed between flushes, whose errno was not kept; these are
    // reported as EIO.
    if (g_outputError == 0 && std::ferror(stdout) == 0) return true;
    error = std::string("cannot write the output: ") +
            std::strerror(g_outputError != 0 ? g_outputError : EIO);
    return false;
}
