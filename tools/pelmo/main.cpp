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

const char kLead[] =
    "usage: pelmo COMMAND ARGS...\n"
    "       pelmo --help | --version\n"
    "\n"
    "PelmoHelper's engines on the command line. Every command and subcommand\n"
    "takes -h or --help, which tells its output format.\n"
    "\n";

const char kTail[] =
    "\n"
    "A file operand of - reads standard input (--dump - writes standard output).\n"
    "An option's operand may also follow it after '=' (--lang=de).\n"
    "Exit codes: 0 done, 1 the command's own failure (see its help) or a failed\n"
    "write to standard output, 2 usage error or unreadable input, 3 a regex\n"
    "pattern that does not compile.\n"
    "The registry-script language: docs/registry-scripts.md in PelmoHelper's sources.\n";

struct Command {
    const char* name;
    int (*run)(const CommandArgs&);
    const Synopsis* synopses;  // for the overview, in the order listed
};

// Dispatch looks names up here and Overview prints the same rows in this order, so one new row
// makes a command both callable and listed.
const Command kCommands[] = {
    {"regex", RunRegexCommand, kRegexSynopses},
    {"regscript", RunRegscriptCommand, kRegscriptSynopses},
    {"reg", RunRegCommand, kRegSynopses},
    {"messages", RunMessagesCommand, kMessagesSynopses},
    {"translate", RunTranslateCommand, kTranslateSynopses},
};

// The overview: every command's synopses with what each does.
std::string Overview() {
    std::string text = kLead;
    for (const Command& command : kCommands) {
        // Only a null text ends the list; without that last row the loop would run past the array.
        for (const Synopsis* s = command.synopses; s->text != nullptr; ++s) {
            text += SynopsisLines(*s, "  ");
            text += "      ";
            for (const char* p = s->summary; *p != 0; ++p) {
                text += *p;
                // Synopses are indented by two spaces and summaries by six, so each further
                // summary line needs the six spaces again.
                if (*p == '\n') text += "      ";
            }
            text += "\n";
        }
    }
    return text + kTail;
}

// Handles the tool's own options first, then passes control to the command whose name equals the
// first word exactly. The result is the process exit code, unless main replaces it.
int Dispatch(int argc, char** argv) {
    if (argc < 2) return UsageError("", "a command is expected");
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(Overview().c_str(), stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("pelmo " PELMO_VERSION_DOTTED);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            // Skips the program name and the command name. With argc 2 the range is empty, and the
            // command gets no words.
            return command.run(CommandArgs(argv + 2, argv + argc));
        }
    }
    return UsageError("", std::string("unknown command '") + argv[1] + "'");
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any command runs, because a text-mode stream on Windows would turn each LF
    // written into CR LF.
    platform::UseBinaryStandardStreams();
    // The commands read their arguments as UTF-8, on Windows too.
    std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    // These pointers lead into the strings of `arguments`, which must therefore stay alive and
    // unresized until Dispatch returns. An empty argument still gives a valid pointer, to its
    // terminating null.
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    // Ends the array with a null as argv does; the count passed to Dispatch leaves it out.
    pointers.push_back(nullptr);
    const int code = Dispatch(static_cast<int>(arguments.size()), pointers.data());
    // A full disk or a closed pipe must not pass for a complete output.
    std::string error;
    // Runs after the command, when its output has been produced. A failure here replaces whatever
    // code the command returned with 1.
    if (!FinishOutput(error)) {
        std::fprintf(stderr, "pelmo: %s\n", error.c_str());
        return 1;
    }
    return code;
}
