#pragma once
// Each subcommand of the pelmo tool lives in its own file. `args` are the words
// after the subcommand's name; the result is the process exit code.
#include <initializer_list>
#include <string>
#include <vector>

using CommandArgs = std::vector<std::string>;

// Every command and subcommand takes -h and --help.
inline bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

// "--name=value" as the two words "--name" "value", for the options in
// `withOperand`, up to a "--" word: every option with an operand takes it
// either way.
inline CommandArgs SplitOptionValues(const CommandArgs& args, std::initializer_list<const char*> withOperand) {
    CommandArgs words;
    bool options = true;
    for (const std::string& word : args) {
        if (word == "--") options = false;
        const std::size_t eq = word.find('=');
        bool split = false;
        if (options && eq != std::string::npos && word.compare(0, 2, "--") == 0) {
            for (const char* name : withOperand) split = split || word.compare(0, eq, name) == 0;
        }
        if (split) {
            words.push_back(word.substr(0, eq));
            words.push_back(word.substr(eq + 1));
        } else {
            words.push_back(word);
        }
    }
    return words;
}

int RunRegexCommand(const CommandArgs& args);
int RunRegscriptCommand(const CommandArgs& args);
int RunRegCommand(const CommandArgs& args);
// `pelmo reg which` (reg_which_command.cpp); `args` follow "which".
int RunRegWhichCommand(const CommandArgs& args);
int RunMessagesCommand(const CommandArgs& args);
// pelmo messages fill (messages_fill_command.cpp): `args` after the word "fill".
int RunMessagesFillCommand(const CommandArgs& args);
int RunTranslateCommand(const CommandArgs& args);
