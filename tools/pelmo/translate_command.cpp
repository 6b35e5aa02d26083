#include <cstdio>

#include "tools/pelmo/commands.h"

int RunTranslateCommand(const CommandArgs&) {
    std::fputs("pelmo translate: not available yet\n", stderr);
    return 2;
}
