#pragma once
// Each subcommand of the pelmo tool lives in its own file. `args` are the words
// after the subcommand's name; the result is the process exit code.
#include <string>
#include <vector>

using CommandArgs = std::vector<std::string>;

// Every command and subcommand takes -h and --help.
inline bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

int RunRegexCommand(const CommandArgs& args);
int RunRegscriptCommand(const CommandArgs& args);
int RunRegCommand(const CommandArgs& args);
int RunMessagesCommand(const CommandArgs& args);
int RunTranslateCommand(const CommandArgs& args);
