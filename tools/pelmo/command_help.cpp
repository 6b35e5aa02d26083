// What every command shares for its help and its usage errors.
#include <cstdio>

#include "tools/pelmo/commands.h"

std::string SynopsisLines(const Synopsis& synopsis, const char* lead) {
    const std::string indent(std::char_traits<char>::length(lead), ' ');
    std::string lines = lead;
    for (const char* p = synopsis.text; *p != 0; ++p) {
        lines += *p;
        // The indent is as wide as the lead, so after "usage: " a continuation line starts with
        // seven spaces and stands under the synopsis text.
        if (*p == '\n') lines += indent;
    }
    return lines + "\n";
}

std::string UsageBlock(std::initializer_list<const Synopsis*> synopses) {
    std::string block;
    const char* lead = "usage: ";
    for (const Synopsis* synopsis : synopses) {
        block += SynopsisLines(*synopsis, lead);
        // Seven spaces, the width of "usage: ", so the further forms line up with the first one.
        lead = "       ";
    }
    return block;
}

int UsageError(const std::string& command, const std::string& reason, const std::string& help) {
    const std::string prefix = command.empty() ? "pelmo" : "pelmo " + command;
    // With both names empty, the output is "pelmo: REASON" and "see pelmo --help", which points at
    // the overview.
    const std::string see = help.empty() ? prefix : "pelmo " + help;
    std::fprintf(stderr, "%s: %s\nsee %s --help\n", prefix.c_str(), reason.c_str(), see.c_str());
    return 2;
}
