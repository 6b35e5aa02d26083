/*
 * Loads a table file whole and checks its shape. Only a failed read makes the result false; an odd
 * shape prints a warning and the bytes stay as read.
 */
#include "tools/pelmo/message_table_file.h"

#include <cstdio>

#include "tools/pelmo/utf16_text.h"

bool ReadMessageTableFile(const char* command, const std::string& path, std::string& bytes) {
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) {
        std::fprintf(stderr, "pelmo %s: %s\n", command, error.c_str());
        return false;
    }
    const char* name = path.c_str();
    if (bytes.compare(0, 2, "\xFF\xFE") != 0) {
        std::fprintf(stderr, "warning: %s: no UTF-16LE byte-order mark (a table is UTF-16LE text)\n", name);
    }
    if (bytes.size() % 2 != 0) {
        std::fprintf(stderr, "warning: %s: an odd number of bytes: the last one is no code unit\n", name);
    }
    std::size_t afterLastRow = std::string::npos;  // in bytes
    // Steps by whole code units, so a CR LF byte pattern at an odd offset does not count; the last
    // match wins.
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 2) {
        if (bytes.compare(i, 4, std::string("\r\0\n\0", 4)) == 0) afterLastRow = i + 4;
    }
    if (afterLastRow == std::string::npos) {
        std::fprintf(stderr, "warning: %s: no row ended by CR LF: the table has no entries\n", name);
    } else if (bytes.size() - afterLastRow >= 2) {
        // A single byte left over is the odd one warned of above, so this takes at least two.
        std::fprintf(stderr, "warning: %s: text after the last CR LF belongs to no row\n", name);
    }
    return true;
}
