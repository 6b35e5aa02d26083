// pelmo messages parse --lang CODE TABLE: the map a message table gives for one
// language, one entry per line in map order.
#include <cstdio>
#include <string>

#include "localization/message_table.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/utf16_text.h"

namespace {
const char kUsage[] = "usage: pelmo messages parse --lang CODE TABLE\n";
}

int RunMessagesCommand(const CommandArgs& args) {
    if (args.empty() || args[0] != "parse") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string* language = nullptr;
    const std::string* table = nullptr;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--lang" && i + 1 < args.size()) {
            language = &args[++i];
        } else if (table == nullptr && (args[i].empty() || args[i][0] != '-' || args[i] == "-")) {
            table = &args[i];
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (language == nullptr || table == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::string bytes;
    if (!ReadWholeFile(*table, bytes)) {
        std::fprintf(stderr, "pelmo messages: cannot read '%s'\n", table->c_str());
        return 2;
    }
    const WideString code = Utf16FromUtf8(*language);
    MessageMap messages;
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
