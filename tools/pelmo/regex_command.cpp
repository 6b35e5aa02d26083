#include <cstdio>

#include "tools/pelmo/commands.h"

int RunRegexCommand(const CommandArgs&) {
    std::fputs("pelmo regex: not available yet\n", stderr);
    return 2;
}
