// pelmo: the developer tool for PelmoHelper's engines on the host.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pelmo_version.h"
#include "tools/pelmo/commands.h"
#include "platform/program_arguments.h"
#include "platform/standard_streams.h"
#include "tools/pelmo/utf16_text.h"

namespace {

const char kUsage[] =
    "usage: pelmo COMMAND ARGS...\n"
    "       pelmo --help | --version\n"
    "\n"
    "PelmoHelper's engines on the command line. Every command and subcommand\n"
    "takes -h or --help, which tells its output format.\n"
    "\n"
    "  pelmo regex compile [--icase] [--] PATTERN\n"
    "      list the compiled program of a pattern\n"
    "  pelmo regex search [--icase] [--plain] [--] PATTERN (--text TEXT | --file PATH)\n"
    "      search a text once; print the match, its groups and where it ended\n"
    "  pelmo regscript run (--register | --unregister) [--module PATH]\n"
    "                      [--define NAME=VALUE]... [--state FILE] [--dump FILE [--regedit]]\n"
    "                      SCRIPT\n"
    "      run a registry script against an in-memory registry, print every change\n"
    "  pelmo regscript check [--strict] [--module PATH] [--define NAME=VALUE]... SCRIPT\n"
    "      run both modes on an empty registry; print 'ok' or where it fails\n"
    "  pelmo regscript export [--regedit] [--module PATH] [--define NAME=VALUE]...\n"
    "                         [--only KEY]... [--except KEY]... SCRIPT\n"
    "      register into an empty registry and print the .reg file\n"
    "  pelmo regscript export --wxs[=wix4|wix3|wixl] [--module-ref REF] [--force-removes FILE]\n"
    "                         [--remove-registry FILE --component ID]\n"
    "                         [--define NAME=VALUE]... [--only KEY]... [--except KEY]... SCRIPT\n"
    "      the same registration as a WiX include for an installer package\n"
    "  pelmo reg show [--exclude KEY]... FILE\n"
    "      a .reg file's keys and values as a canonical sorted listing\n"
    "  pelmo reg which NAME --bitness 32|64 [--system 32|64] FILE...\n"
    "      the server file a 32- or 64-bit COM client gets under Windows' rules\n"
    "  pelmo messages parse --lang CODE TABLE\n"
    "      the entries a message table gives for one language\n"
    "  pelmo messages fill [--replace] [--copy FROM:TO]... TABLE TEXTS\n"
    "      write translations into a message table's cells\n"
    "  pelmo translate [--table TABLE] [--lang CODE] [--] KEY\n"
    "      the display text of a message key\n"
    "\n"
    "A file operand of - reads standard input (--dump - writes standard output).\n"
    "An option's operand may also follow it after '=' (--lang=de).\n"
    "Exit codes: 0 done, 1 the command's own failure (see its help) or a failed\n"
    "write to standard output, 2 usage error or unreadable input, 3 a regex\n"
    "pattern that does not compile.\n";

struct Command {
    const char* name;
    int (*run)(const CommandArgs&);
};

const Command kCommands[] = {
    {"regex", RunRegexCommand},
    {"regscript", RunRegscriptCommand},
    {"reg", RunRegCommand},
    {"messages", RunMessagesCommand},
    {"translate", RunTranslateCommand},
};

int Dispatch(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("pelmo " PELMO_VERSION_DOTTED);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            return command.run(CommandArgs(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "pelmo: unknown command '%s' (see pelmo --help)\n", argv[1]);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseBinaryStandardStreams();
    // The commands read their arguments as UTF-8, on Windows too.
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    const int code = Dispatch(static_cast<int>(arguments.size()), pointers.data());
    // A full disk or a closed pipe must not pass for a complete output.
    std::string error;
    if (!FinishOutput(error)) {
        std::fprintf(stderr, "pelmo: %s\n", error.c_str());
        return 1;
    }
    return code;
}
