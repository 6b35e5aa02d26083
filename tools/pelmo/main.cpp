// pelmo: the developer tool for PelmoHelper's engines on the host.
#include <cstdio>
#include <cstring>

#include "tools/pelmo/commands.h"

namespace {

const char kUsage[] =
    "usage: pelmo COMMAND [ARGS...]\n"
    "\n"
    "PelmoHelper's engines on the command line.\n"
    "\n"
    "commands:\n"
    "  regex compile [--icase] PATTERN             list the compiled program\n"
    "  regex search [--icase] PATTERN (--text TEXT | --file PATH)\n"
    "                                              search a text, print spans\n"
    "  regscript run|check|...                     run a registry script against an in-memory registry\n"
    "  messages parse --lang CODE TABLE            parse a message table for a language\n"
    "  translate ...                               translate a message key\n"
    "\n"
    "  --help                                      this text\n";

struct Command {
    const char* name;
    int (*run)(const CommandArgs&);
};

const Command kCommands[] = {
    {"regex", RunRegexCommand},
    {"regscript", RunRegscriptCommand},
    {"messages", RunMessagesCommand},
    {"translate", RunTranslateCommand},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            return command.run(CommandArgs(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "pelmo: unknown command '%s' (see pelmo --help)\n", argv[1]);
    return 2;
}
