// pelmo regex compile|search: reproduce a compile or a search from the shell.
// The printed forms are stable: scripts and bug reports rely on them.
#include <cstdio>
#include <string>

#include "regex/regex_pattern.h"
#include "tools/pelmo/commands.h"
#include "tools/pelmo/regex_utf8.h"

namespace {

const char kUsage[] =
    "usage: pelmo regex compile [--icase] PATTERN\n"
    "       pelmo regex search [--icase] [--plain] PATTERN (--text TEXT | --file PATH)\n"
    "--plain searches with the plain machine, one instruction at a time, the\n"
    "reference the normal search agrees with in every result.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

void PrintStatus(RegexStatus status) {
    std::printf("status %s %d\n", RegexStatusName(status), static_cast<int>(status));
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// A leading --icase is the flag only when the words after it still make a
// whole command, so a pattern may itself be "--icase".
bool TakeIcase(const CommandArgs& words, size_t wholeCount, size_t& first) {
    first = 0;
    if (words.size() == wholeCount + 1 && words[0] == "--icase") {
        first = 1;
        return true;
    }
    return false;
}

int Compile(const CommandArgs& words) {
    size_t first;
    const bool icase = TakeIcase(words, 1, first);
    if (words.size() != first + 1) return Usage();
    const WideString pattern = DecodeUtf8ForRegex(words[first]);
    RegexPattern compiled;
    const RegexStatus status = compiled.Compile(pattern.c_str(), icase ? 0 : 1);
    PrintStatus(status);
    if (status != RegexStatus::Ok) return 1;
    std::printf("groups %u\n", static_cast<unsigned>(compiled.groupCount));
    std::printf("slots %d\n", static_cast<int>(compiled.slotCount));
    for (size_t i = 0; i < compiled.program.size; ++i) {
        const RegexInstruction& instruction = compiled.program[i];
        std::printf("%zu %s %u\n", i, RegexOpName(instruction.kind),
                    static_cast<unsigned>(instruction.operand));
    }
    return 0;
}

// Leading --icase and --plain, each at most once, in either order; like
// --icase alone, a flag is one only while the words after it still make a
// whole command.
void TakeSearchFlags(const CommandArgs& words, size_t wholeCount, size_t& first, bool& icase, bool& plain) {
    first = 0;
    icase = false;
    plain = false;
    while (words.size() - first > wholeCount) {
        if (!icase && words[first] == "--icase") {
            icase = true;
        } else if (!plain && words[first] == "--plain") {
            plain = true;
        } else {
            break;
        }
        ++first;
    }
}

int Search(const CommandArgs& words) {
    size_t first;
    bool icase;
    bool plain;
    TakeSearchFlags(words, 3, first, icase, plain);
    if (words.size() != first + 3) return Usage();
    const std::string& source = words[first + 1];
    const std::string& value = words[first + 2];
    if (source != "--text" && source != "--file") return Usage();

    const WideString pattern = DecodeUtf8ForRegex(words[first]);
    RegexPattern compiled;
    const RegexStatus status = compiled.Compile(pattern.c_str(), icase ? 0 : 1);
    if (status != RegexStatus::Ok) {
        PrintStatus(status);
        return 2;
    }

    std::string bytes = value;
    if (source == "--file") {
        bytes.clear();
        if (!ReadFileBytes(value, bytes)) {
            std::fprintf(stderr, "pelmo regex: cannot read '%s'\n", value.c_str());
            return 2;
        }
    }
    // The text ends at its first zero code unit, as every searched text does.
    const WideString text = DecodeUtf8ForRegex(bytes);
    const char16_t* begin = text.c_str();

    RegexMatch match(256);
    const char16_t* next = nullptr;
    const bool matched = plain ? compiled.SearchPlain(begin, &match, &next)
                               : compiled.Search(begin, &match, &next);
    const auto offset = [begin](const char16_t* position) {
        return static_cast<long long>(position - begin);
    };
    if (matched) {
        std::printf("match %lld %lld\n", offset(match.matchStart), offset(match.matchEnd));
        for (std::uint32_t n = 0; n < match.GroupCount(); ++n) {
            const RegexSpan span = match.Group(n);
            if (span.start == nullptr || span.end == nullptr) {
                std::printf("group %u - -\n", static_cast<unsigned>(n));
            } else {
                std::printf("group %u %lld %lld\n", static_cast<unsigned>(n), offset(span.start),
                            offset(span.end));
            }
        }
    } else if (match.matchEnd != nullptr) {
        std::printf("nomatch %lld\n", offset(match.matchEnd));
    } else {
        // The search could not start (no memory for its working storage).
        std::printf("nomatch -\n");
    }
    if (next != nullptr) {
        std::printf("next %lld\n", offset(next));
    } else {
        std::printf("next -\n");
    }
    return matched ? 0 : 1;
}

}  // namespace

int RunRegexCommand(const CommandArgs& args) {
    if (args.empty()) return Usage();
    const CommandArgs words(args.begin() + 1, args.end());
    if (args[0] == "compile") return Compile(words);
    if (args[0] == "search") return Search(words);
    return Usage();
}
