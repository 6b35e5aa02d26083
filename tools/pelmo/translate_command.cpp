// pelmo translate [--table TABLE] [--lang CODE] KEY: the display text of a
// message key, through a catalogue loaded the way the button loads it.
#include <cstdio>
#include <string>

#include "localization/message_catalog.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/message_table_file.h"
#include "tools/pelmo/utf16_text.h"

const Synopsis kTranslateSynopses[] = {
    {"pelmo translate [--table TABLE] [--lang CODE] [--] KEY", "the display text of a message key"},
    {nullptr, nullptr},
};

namespace {

const char kText[] =
    "\n"
    "Loads the message catalogue for CODE (default en) from TABLE, or from the\n"
    "module's own table when none is given, and prints the display text of KEY\n"
    "as one JSON string (UTF-8; quotes, backslashes and control characters\n"
    "escaped, a lone surrogate as \\uXXXX). A key the table lacks, or a table\n"
    "that does not load, translates as the key itself. KEY and CODE are UTF-8;\n"
    "a KEY that starts with - follows --. TABLE - is standard input.\n"
    "Exit: 0 translated, 2 usage error or unreadable table.\n";

// The table file's bytes stand in for the module's resource.
std::string g_tableBytes;

// Has the signature MessageCatalog takes for its parser, which leaves no parameter for the file's
// contents; hence the global. The view points into g_tableBytes without copying, so the bytes must
// be read before the catalogue loads and stay unchanged while it parses. The resource id is
// ignored.
bool ParseTableFile(std::uint16_t, const char16_t* language, MessageMap& messages) {
    const platform::ByteView view{reinterpret_cast<const unsigned char*>(g_tableBytes.data()), g_tableBytes.size()};
    return ParseMessageTableBytes(view, language, messages);
}

int Usage(const std::string& reason) { return UsageError("translate", reason); }

}  // namespace

int RunTranslateCommand(const CommandArgs& given) {
    const CommandArgs args = SplitOptionValues(given, {"--table", "--lang"});
    // `table` and `key` point into `args`, which must stay alive and unchanged until the end. A
    // null `table` later selects the module's own table.
    const std::string* table = nullptr;
    std::string language = "en";
    const std::string* key = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            if (key != nullptr) return Usage("only one KEY is expected");
            // Exactly one argument must remain: for `-- -x`, i is 0 and the size 2, so -x is taken
            // as KEY without the option checks below.
            if (i + 2 != args.size()) return Usage("one KEY is expected after --");
            key = &args[++i];
        } else if (IsHelp(args[i])) {
            std::fputs((UsageBlock({&kTranslateSynopses[0]}) + kText).c_str(), stdout);
            return 0;
        } else if (args[i] == "--table" || args[i] == "--lang") {
            // The operand is taken as it stands, even with a leading dash, which is how `--table
            // -` gets through. A repeated option overrides the earlier one.
            if (i + 1 >= args.size()) return Usage(args[i] + " needs an operand");
            if (args[i] == "--table") {
                table = &args[++i];
            } else {
                language = args[++i];
            }
        } else if (!args[i].empty() && args[i][0] == '-') {
            // A lone - as KEY also ends here, while an empty argument passes on and counts as a
            // KEY.
            return Usage("unknown option '" + args[i] + "' (a KEY that starts with - follows --)");
        } else if (key != nullptr) {
            return Usage("only one KEY is expected");
        } else {
            key = &args[i];
        }
    }
    if (key == nullptr) return Usage("KEY is missing");
    // Has to come before Load, since ParseTableFile reads g_tableBytes.
    if (table != nullptr && !ReadMessageTableFile("translate", *table, g_tableBytes)) return 2;

    MessageCatalog catalog(table != nullptr ? ParseTableFile : ParseMessageTable);
    const WideString code = Utf16FromUtf8(language);
    (void)catalog.Load(kMessageTableResourceId, code.c_str());  // a failed load translates keys as themselves
    std::printf("%s\n", JsonString(catalog.Translate(Utf16FromUtf8(*key))).c_str());
    return 0;
}
