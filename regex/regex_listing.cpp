/*
 * Builds a compiled program's text by walking its instructions in index order.
 */
#include "regex/regex_listing.h"

#include <cstdio>

std::string RegexProgramListing(const RegexPattern& pattern) {
    std::string out;
    // The longest line fits: 20 index digits, the 16 letters of FailIfNoProgress and 10 operand
    // digits make 50 bytes with separators and terminator.
    char line[64];
    for (size_t i = 0; i < pattern.program.size; ++i) {
        std::snprintf(line, sizeof line, "%zu %s %u\n", i, RegexOpName(pattern.program[i].kind),
                      static_cast<unsigned>(pattern.program[i].operand));
        out += line;
    }
    return out;
}
