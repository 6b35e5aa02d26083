// pelmo messages parse --lang CODE TABLE: the map a message table gives for one
// language, one entry per line in map order. `fill` is messages_fill_command.cpp.
#include <cstdio>
#include <string>

#include "localization/message_table.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/message_table_file.h"
#include "tools/pelmo/utf16_text.h"

// Sorts the words of the messages command: fill goes to its own function, while parse checks its
// options, reads the table's bytes, parses them for one language and prints the resulting map. The
// usage checks all come before the table is read, so a wrong command line never consumes standard
// input. The synopses are shared: the help here prints both, and the fill command prints the
// second by its index, so their order matters.
const Synopsis kMessagesSynopses[] = {
    {"pelmo messages parse --lang CODE TABLE", "the entries a message table gives for one language"},
    {"pelmo messages fill [--replace] [--copy FROM:TO]... TABLE TEXTS", "write translations into a message table's cells"},
    {nullptr, nullptr},
};

namespace {

const char kText[] =
    "\n"
    "fill writes translations into a table's cells (see pelmo messages fill --help).\n"
    "\n"
    "parse reads a message table file (UTF-16LE with a byte-order mark, one row per\n"
    "message ended by CR LF, cells separated by TAB: the key, then one column\n"
    "per language) as the module parses its resource, and prints\n"
    "  entries N\n"
    "  [\"KEY\",\"TEXT\"]          one line per entry, in key order\n"
    "where TEXT is the CODE column's cell, or the English one when that is empty.\n"
    "Both are JSON strings (UTF-8; quotes, backslashes and control characters\n"
    "escaped, a lone surrogate as \\uXXXX). A code outside the table's list reads\n"
    "the English column. TABLE - is standard input. Shapes that give no entries\n"
    "are warned of on stderr. Exit: 0 parsed, 2 usage error or unreadable table.\n";

int Usage(const std::string& reason) { return UsageError("messages", reason, "messages parse"); }

}  // namespace

int RunMessagesCommand(const CommandArgs& given) {
    // Taken off before any option handling, because fill splits its own --copy and answers its own
    // --help.
    if (!given.empty() && given[0] == "fill") return RunMessagesFillCommand(CommandArgs(given.begin() + 1, given.end()));
    const CommandArgs args = SplitOptionValues(given, {"--lang"});
    if (WantsHelp(args, {"--lang"})) {
        std::fputs((UsageBlock({&kMessagesSynopses[0], &kMessagesSynopses[1]}) + kText).c_str(), stdout);
        return 0;
    }
    if (args.empty()) return UsageError("messages", "a subcommand is expected (parse or fill)");
    if (args[0] != "parse") return UsageError("messages", "unknown subcommand '" + args[0] + "'");
    // Both point into args, and null means not given. An operand that is an empty word still
    // counts as given.
    const std::string* language = nullptr;
    const std::string* table = nullptr;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--lang" && i + 1 >= args.size()) {
            return Usage("--lang needs an operand");
        } else if (args[i] == "--lang") {
            // The next word is taken whatever it looks like, and a repeated --lang replaces the
            // earlier one.
            language = &args[++i];
        } else if (!args[i].empty() && args[i][0] == '-' && args[i] != "-") {
            return Usage("unknown option '" + args[i] + "'");
        } else if (table == nullptr) {
            table = &args[i];
        } else {
            return Usage("only one TABLE is expected");
        }
    }
    if (language == nullptr) return Usage("--lang CODE is missing");
    if (table == nullptr) return Usage("TABLE is missing");

    std::string bytes;
    // The reader has already printed why it failed, so only the exit code is left to give.
    if (!ReadMessageTableFile("messages", *table, bytes)) return 2;
    const WideString code = Utf16FromUtf8(*language);
    MessageMap messages;
    // The view borrows the string's memory, so bytes must stay alive and unchanged until the parse
    // returns.
    const platform::ByteView view{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    if (!ParseMessageTableBytes(view, code.c_str(), messages)) {
        std::fputs("pelmo messages: out of memory\n", stderr);
        return 2;
    }
    std::printf("entries %zu\n", messages.size());
    for (const auto& entry : messages) {
        std::printf("[%s,%s]\n", JsonString(entry.first).c_str(), JsonString(entry.second).c_str());
    }
    return 0;
}
