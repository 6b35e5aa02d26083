/*
 * Loads a message table into the caller's bytes and warns on stderr when its form is not that of a
 * complete table. Only a failed read returns false; after a warning the result is still true, and
 * the bytes stay as they were read.
 */
#include "tools/pelmo/message_table_file.h"

#include <cstdio>

#include "localization/message_table_text.h"
#include "tools/pelmo/utf16_text.h"

bool ReadMessageTableFile(const char* command, const std::string& path, std::string& bytes) {
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) {
        std::fprintf(stderr, "pelmo %s: %s\n", command, error.c_str());
        return false;
    }
    const char* name = path.c_str();
    if (platform::ByteOrderMarkOf(bytes) != platform::ByteOrderMark::Utf16Le) {
        std::fprintf(stderr, "warning: %s: no UTF-16LE byte-order mark (a table is UTF-16LE text)\n", name);
    }
    if (bytes.size() % 2 != 0) {
        std::fprintf(stderr, "warning: %s: an odd number of bytes: the last one is no code unit\n", name);
    }
    const MessageTableText text({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    std::size_t rows = 0;
    const std::size_t afterLastRow = text.ForEachRow([&](std::size_t, std::size_t) { ++rows; });
    if (rows == 0) {
        // Without rows, this warning stands alone, even if the file holds text. Otherwise a table
        // ending exactly at its last CR LF gets neither.
        std::fprintf(stderr, "warning: %s: no row ended by CR LF: the table has no entries\n", name);
    } else if (text.Count() > afterLastRow) {
        std::fprintf(stderr, "warning: %s: text after the last CR LF belongs to no row\n", name);
    }
    return true;
}
