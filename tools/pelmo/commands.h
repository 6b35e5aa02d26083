#pragma once
// Each subcommand of the pelmo tool lives in its own file. `args` are the words
// after the subcommand's name; the result is the process exit code.
#include <initializer_list>
#include <string>
#include <vector>

using CommandArgs = std::vector<std::string>;

// Every command and subcommand takes -h and --help.
inline bool IsHelp(const std::string& word) { return word == "--help" || word == "-h"; }

inline bool IsOneOf(const std::string& word, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (word == name) return true;
    }
    return false;
}

// "--name=value" as the two words "--name" "value", for the options in
// `withOperand`, up to a "--" word: every option with an operand takes it
// either way. The word after such an option is its operand, taken as it is
// (--text '--file=x' searches the text "--file=x").
inline CommandArgs SplitOptionValues(const CommandArgs& args, std::initializer_list<const char*> withOperand) {
    CommandArgs words;
    bool options = true;
    bool operand = false;
    for (const std::string& word : args) {
        if (operand) {
            words.push_back(word);
            operand = false;
            continue;
        }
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
            operand = options && IsOneOf(word, withOperand);
        }
    }
    return words;
}

// Whether -h or --help stands where an option may: before "--", and not as
// the operand of one of `withOperand` (words as SplitOptionValues gives them).
inline bool WantsHelp(const CommandArgs& words, std::initializer_list<const char*> withOperand) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--") return false;
        if (IsOneOf(words[i], withOperand)) {
            ++i;
        } else if (IsHelp(words[i])) {
            return true;
        }
    }
    return false;
}

// A usage error, alike in every command: "pelmo COMMAND: REASON" and then
// "see pelmo HELP --help" on stderr, where HELP (COMMAND when empty) names the
// help that tells the rest. Returns the usage exit code, 2.
int UsageError(const std::string& command, const std::string& reason, const std::string& help = "");

// One form of a command for its help and the overview: the synopsis, whose
// continuation lines are indented to stand under its first line (the lead
// in front of it, "usage: " or the overview's indent, is added to them), and
// what the command does, in a line or two. A command's list of them ends
// with a row of nulls.
struct Synopsis {
    const char* text;
    const char* summary;
};

// The synopsis after `lead` ("usage: "), each continuation line after as many
// spaces, ended by a line break.
std::string SynopsisLines(const Synopsis& synopsis, const char* lead);

// The usage block of a help text: "usage: " before the first synopsis, its
// indent before each further one.
std::string UsageBlock(std::initializer_list<const Synopsis*> synopses);

extern const Synopsis kRegexSynopses[];
extern const Synopsis kRegscriptSynopses[];
extern const Synopsis kRegSynopses[];
extern const Synopsis kMessagesSynopses[];
extern const Synopsis kTranslateSynopses[];

int RunRegexCommand(const CommandArgs& args);
int RunRegscriptCommand(const CommandArgs& args);
int RunRegCommand(const CommandArgs& args);
// `pelmo reg which` (reg_which_command.cpp); `args` follow "which".
int RunRegWhichCommand(const CommandArgs& args);
int RunMessagesCommand(const CommandArgs& args);
// pelmo messages fill (messages_fill_command.cpp): `args` after the word "fill".
int RunMessagesFillCommand(const CommandArgs& args);
int RunTranslateCommand(const CommandArgs& args);
