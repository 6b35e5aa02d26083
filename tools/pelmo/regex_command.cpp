// pelmo regex compile|search: reproduce a compile or a search from the shell.
// The printed forms are stable: scripts and bug reports rely on them.
#include <cstdio>
#include <string>

#include "regex/regex_listing.h"
#include "regex/regex_pattern.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/utf16_text.h"

// Runs a single compile or search from the command line and prints the outcome in fixed line
// forms. Both subcommands take their leading flags with TakeFlags, require an exact number of
// words after them, and use WordsReason only to explain a wrong count. The pattern is compiled
// before anything else is read, and a failed compile ends in NotCompiled for both. Search results
// are pointers into the converted text, printed as distances from its start.
const Synopsis kRegexSynopses[] = {
    {"pelmo regex compile [--icase] [--] PATTERN", "list the compiled program of a pattern"},
    {"pelmo regex search [--icase] [--plain] [--] PATTERN (--text TEXT | --file PATH)",
     "search a text once; print the match, its groups and where it ended"},
    {nullptr, nullptr},
};

namespace {

const char kCompileText[] =
    "\n"
    "Compiles PATTERN and lists the program:\n"
    "  status NAME CODE      the compile's outcome, always printed\n"
    "  groups N              capture groups\n"
    "  slots N               slots the program uses\n"
    "  INDEX OP OPERAND      one line per instruction\n";

const char kSearchText[] =
    "\n"
    "Searches TEXT (or the file's bytes; - is standard input) once, from its start:\n"
    "  match START END       the match, then for each capture group N:\n"
    "  group N START END     its span (group N - - when it took no part)\n"
    "  nomatch END           no match, and where the search gave up\n"
    "                        (nomatch - when it could not start)\n"
    "  next POS              where the search ended (next - when it could not start)\n"
    "Offsets count UTF-16 code units from the text's start; the text ends at its\n"
    "first zero unit. --plain searches with the plain machine, one instruction\n"
    "at a time, the reference the normal search agrees with in every result.\n";

const char kCommonUsage[] =
    "\n"
    "PATTERN, TEXT and the file are UTF-8; an invalid sequence is one U+FFFD.\n"
    "--icase folds A-Z to a-z in the pattern and the text. A PATTERN that looks\n"
    "like an option follows --, or takes the place of the last word needed.\n"
    "Exit: 0 compiled or matched, 1 no match, 2 usage or unreadable file,\n"
    "3 the pattern does not compile (its status line on stdout, where compiling\n"
    "stopped on stderr).\n";

// Zero means compiled or matched. No match has a code of its own, so a script can tell it from a
// bad command line or a bad pattern.
constexpr int kExitNoMatch = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoCompile = 3;

int Usage(const char* command, const std::string& reason) {
    return UsageError(std::string("regex ") + command, reason);
}

// Why the words after the flags do not make a command of `wanted` words;
// `whole` is set when the reason needs no word on what is expected.
std::string WordsReason(const CommandArgs& words, size_t first, size_t wanted, bool& whole) {
    whole = false;
    bool text = false, file = false;
    for (size_t i = first; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Words after "--" are operands, so none of them can be blamed as an unknown option.
        if (word == "--") break;
        // The word at first stands where PATTERN belongs, so it is not read as a source option
        // even if it says --text. The value after a source option is skipped, so a text such as
        // "-x" is not reported as unknown.
        if (i > first && (word == "--text" || word == "--file") && i + 1 < words.size()) {
            (word == "--text" ? text : file) = true;
            ++i;
            continue;
        }
        // The last word is exempt, because a pattern that looks like an option may stand there.
        if (word.size() > 1 && word[0] == '-' && word != "--text" && word != "--file" && i + 1 < words.size()) {
            return "unknown option '" + word + "' (a PATTERN that looks like an option follows --)";
        }
    }
    // Only search wants three words. Giving both sources makes too many words, and naming the
    // conflict says more than the count would.
    if (wanted == 3 && text && file) {
        whole = true;
        return "--text and --file exclude each other";
    }
    // Called only when the count is wrong, so whatever is not too few is too many.
    return words.size() - first < wanted ? "too few words" : "too many words";
}

const Synopsis& kCompile = kRegexSynopses[0];
const Synopsis& kSearch = kRegexSynopses[1];

int Help(const Synopsis& first, const char* firstText) {
    std::fputs((UsageBlock({&first}) + firstText + kCommonUsage).c_str(), stdout);
    return 0;
}

int HelpOfBoth() {
    const std::string text = UsageBlock({&kCompile}) + kCompileText + "\n" + UsageBlock({&kSearch}) + kSearchText;
    std::fputs((text + kCommonUsage).c_str(), stdout);
    return 0;
}

// Leading flags, each at most once, in any order, up to "--". A flag is one
// only while the words after it still make a whole command, so a pattern may
// itself read "--icase".
struct Flags {
    bool icase = false;
    bool plain = false;
    size_t first = 0;  // the first word after the flags
};

Flags TakeFlags(const CommandArgs& words, size_t wholeCount, bool plainAllowed) {
    Flags flags;
    // The loop stops as soon as just enough words are left for a command. With compile, "--icase"
    // alone is the pattern, while "--icase a" is a flag and a pattern; "--icase --icase" is a flag
    // followed by the pattern "--icase".
    while (words.size() - flags.first > wholeCount) {
        const std::string& word = words[flags.first];
        // The "--" is consumed and ends the flags, so the word after it is the pattern whatever it
        // looks like.
        if (word == "--") {
            ++flags.first;
            break;
        }
        // A second --icase is not taken as a flag. It stays as the pattern or makes the count
        // wrong.
        if (!flags.icase && word == "--icase") {
            flags.icase = true;
        } else if (plainAllowed && !flags.plain && word == "--plain") {
            flags.plain = true;
        } else {
            break;
        }
        ++flags.first;
    }
    return flags;
}

void PrintStatus(RegexStatus status) {
    std::printf("status %s %d\n", RegexStatusName(status), static_cast<int>(status));
}

// The status line on stdout, where compiling stopped on stderr.
int NotCompiled(const RegexPattern& compiled) {
    // The status goes to stdout, as it does after a successful compile, so scripts find the
    // outcome in the same place; the offset for human readers goes to stderr.
    PrintStatus(compiled.status);
    std::fprintf(stderr, "pelmo regex: the pattern does not compile (%s): compiling stopped at offset %zu\n",
                 RegexStatusName(compiled.status), compiled.stoppedAt);
    return kExitNoCompile;
}

int Compile(const CommandArgs& words) {
    if (WantsHelp(words, {})) return Help(kCompile, kCompileText);
    const Flags flags = TakeFlags(words, 1, false);
    // TakeFlags always leaves at least one word if it was given one, so this is reached only when
    // nothing followed the subcommand.
    if (words.size() == flags.first) return Usage("compile", "PATTERN is missing");
    if (words.size() != flags.first + 1) {
        bool whole = false;
        return Usage("compile", WordsReason(words, flags.first, 1, whole) + ": one PATTERN is expected");
    }
    const WideString pattern = Utf16FromUtf8(words[flags.first]);
    RegexPattern compiled;
    // The second argument is 1 for a search that respects case and 0 for one that ignores it, the
    // reverse of the flag.
    if (compiled.Compile(pattern.c_str(), flags.icase ? 0 : 1) != RegexStatus::Ok) {
        return NotCompiled(compiled);
    }
    PrintStatus(compiled.status);
    std::printf("groups %u\n", static_cast<unsigned>(compiled.groupCount));
    std::printf("slots %d\n", static_cast<int>(compiled.slotCount));
    std::fputs(RegexProgramListing(compiled).c_str(), stdout);
    return 0;
}

int Search(const CommandArgs& given) {
    const CommandArgs words = SplitOptionValues(given, {"--text", "--file"});
    if (WantsHelp(words, {"--text", "--file"})) return Help(kSearch, kSearchText);
    // A whole search is three words: the pattern, --text or --file, and its value. Flags must
    // therefore come before the pattern.
    const Flags flags = TakeFlags(words, 3, true);
    if (words.size() != flags.first + 3) {
        bool whole = false;
        const std::string reason = WordsReason(words, flags.first, 3, whole);
        if (whole) return Usage("search", reason);
        return Usage("search", reason + ": PATTERN and then --text TEXT or --file PATH are expected");
    }
    const std::string& source = words[flags.first + 1];
    const std::string& value = words[flags.first + 2];
    if (source != "--text" && source != "--file") {
        return Usage("search", "'" + source + "' after PATTERN: --text TEXT or --file PATH is expected");
    }

    const WideString pattern = Utf16FromUtf8(words[flags.first]);
    RegexPattern compiled;
    // Comes before the file is read, so a bad pattern gives exit code 3 even if the file is
    // unreadable.
    if (compiled.Compile(pattern.c_str(), flags.icase ? 0 : 1) != RegexStatus::Ok) {
        return NotCompiled(compiled);
    }

    // With --text the operand is itself the text; with --file it is the path, and the content read
    // replaces it here.
    std::string bytes = value;
    if (source == "--file") {
        std::string error;
        if (!ReadWholeFile(value, bytes, error)) {
            std::fprintf(stderr, "pelmo regex: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    // The text ends at its first zero code unit, as every searched text does.
    const WideString text = Utf16FromUtf8(bytes);
    // The match, its groups and next all point into this string, so text must stay alive and
    // unchanged until the last line is printed.
    const char16_t* begin = text.c_str();

    RegexMatch match(256);
    const char16_t* next = nullptr;
    const bool matched = flags.plain ? compiled.SearchPlain(begin, &match, &next)
                                     : compiled.Search(begin, &match, &next);
    // Counts UTF-16 units, not bytes: in "aéb" the b is at offset 2, although it is the fourth
    // byte of the UTF-8 input. A character outside the basic plane counts as two. The position
    // must not be null, hence the tests before the calls below.
    const auto offset = [begin](const char16_t* position) {
        return static_cast<long long>(position - begin);
    };
    if (matched) {
        std::printf("match %lld %lld\n", offset(match.matchStart), offset(match.matchEnd));
        for (std::uint32_t n = 0; n < match.GroupCount(); ++n) {
            const RegexSpan span = match.Group(n);
            // A group that took no part has no position, and dashes keep it distinct from an empty
            // match, which prints two equal offsets.
            if (span.start == nullptr || span.end == nullptr) {
                std::printf("group %u - -\n", static_cast<unsigned>(n));
            } else {
                std::printf("group %u %lld %lld\n", static_cast<unsigned>(n), offset(span.start),
                            offset(span.end));
            }
        }
    } else if (match.matchEnd != nullptr) {
        // Without a match, matchEnd still tells where the search gave up.
        std::printf("nomatch %lld\n", offset(match.matchEnd));
    } else {
        // The search could not start (no memory for its working storage).
        std::printf("nomatch -\n");
    }
    // Printed after a match and after a failure alike, so the output always ends with a next line.
    if (next != nullptr) {
        std::printf("next %lld\n", offset(next));
    } else {
        std::printf("next -\n");
    }
    return matched ? 0 : kExitNoMatch;
}

}  // namespace

int RunRegexCommand(const CommandArgs& args) {
    if (args.empty()) return UsageError("regex", "a subcommand is expected (compile or search)");
    // Only a help word in first place shows both texts; after a subcommand, that subcommand prints
    // its own.
    if (IsHelp(args[0])) return HelpOfBoth();
    const CommandArgs words(args.begin() + 1, args.end());
    if (args[0] == "compile") return Compile(words);
    if (args[0] == "search") return Search(words);
    return UsageError("regex", "unknown subcommand '" + args[0] + "'");
}
