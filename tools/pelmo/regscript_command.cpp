#include <cstdio>

#include "tools/pelmo/commands.h"

int RunRegscriptCommand(const CommandArgs&) {
    std::fputs("pelmo regscript: not available yet\n", stderr);
    return 2;
}
