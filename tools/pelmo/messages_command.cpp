#include <cstdio>

#include "tools/pelmo/commands.h"

int RunMessagesCommand(const CommandArgs&) {
    std::fputs("pelmo messages: not available yet\n", stderr);
    return 2;
}
