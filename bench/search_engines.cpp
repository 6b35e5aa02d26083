/*
 * Runs one search, the language named in a settings file, through interchangeable engines, each
 * from the file's path to the group's text. PrepareEngine builds the chosen engine's pattern ahead
 * of time by touching a function-local static; RunEngine uses the same static and would otherwise
 * build it inside its first run. Patterns live until the process ends. The PCRE2 match data and
 * JIT stack are shared between runs too, so RunEngine must not run PCRE2 on two threads at once.
 */
#include "bench/search_engines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

// pcre2.h demands this definition before its inclusion; 16 matches the char16_t text.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <re2/re2.h>

#include "localization/ui_language.h"
#include "platform/ansi_code_page.h"
#include "platform/whole_file.h"
#include "regex/regex_match.h"
#include "regex/regex_pattern.h"

namespace {

// Braces mark the group here, where the common dialect has parentheses.
const char16_t kOurPattern[] = u"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>";
// The same search in the common dialect: dot matches line breaks (DOTALL for
// PCRE2, dot_nl for RE2, [\s\S] for std::regex).
const char16_t kCommonPattern[] = u"<LastLanguage>(.+)</LastLanguage>";

// The settings file at a given path, the rest of the world absent.
class FileSources final : public UiLanguageSources {
public:
    // Each byte becomes one unit without decoding, so the path has to be ASCII.
    explicit FileSources(const std::string& path) : path_(path.begin(), path.end()) {}
    std::uint32_t ExpandEnvironmentVariables(const char16_t*, char16_t* buffer,
                                             std::uint32_t bufferSize) const override {
        // Whatever name is asked for, the answer is the path. The count includes the terminator: a
        // path of 10 units needs 11, so a buffer of 10 stays untouched and the caller gets 11
        // back.
        const std::uint32_t needed = static_cast<std::uint32_t>(path_.size() + 1);
        if (needed > bufferSize) return needed;
        for (std::size_t i = 0; i < path_.size(); ++i) buffer[i] = path_[i];
        buffer[path_.size()] = 0;
        return needed;
    }
    bool ReadFileBytes(const WideString& path, std::string& bytes) const override {
        return SystemUiLanguageSources().ReadFileBytes(path, bytes);
    }
    std::uint32_t ReadUserRegistryValue(const char16_t*, const char16_t*, unsigned char*, std::uint32_t&,
                                        std::uint32_t&) const override {
        return 2;  // not found
    }

private:
    WideString path_;
};

const RegexPattern& OurPattern() {
    static RegexPattern pattern;
    // Compiling in a static's initialiser makes it happen once, on the first call, and after
    // `pattern` exists.
    static const bool compiled = pattern.Compile(kOurPattern, 1) == RegexStatus::Ok;
    if (!compiled) std::abort();
    return pattern;
}

// The pattern is compiled twice because JIT compilation attaches machine code to the compiled
// pattern; `interpreted` stays without it.
struct Pcre2 {
    pcre2_code_16* interpreted = nullptr;
    pcre2_code_16* jitted = nullptr;
    pcre2_match_context_16* context = nullptr;
    pcre2_jit_stack_16* jitStack = nullptr;
    pcre2_match_data_16* data = nullptr;

    Pcre2() {
        int error = 0;
        PCRE2_SIZE offset = 0;
        const auto pattern = reinterpret_cast<PCRE2_SPTR16>(kCommonPattern);
        interpreted = pcre2_compile_16(pattern, PCRE2_ZERO_TERMINATED, PCRE2_DOTALL, &error, &offset, nullptr);
        jitted = pcre2_compile_16(pattern, PCRE2_ZERO_TERMINATED, PCRE2_DOTALL, &error, &offset, nullptr);
        // A PCRE2 library built without JIT support ends the process here, even if only the
        // interpreter was wanted.
        if (interpreted == nullptr || jitted == nullptr || pcre2_jit_compile_16(jitted, PCRE2_JIT_COMPLETE) != 0) {
            std::abort();
        }
        // Limits raised so that it answers rather than gives up.
        context = pcre2_match_context_create_16(nullptr);
        pcre2_set_match_limit_16(context, UINT32_MAX);
        pcre2_set_depth_limit_16(context, UINT32_MAX);
        pcre2_set_heap_limit_16(context, UINT32_MAX);
        // The stack starts at 64 KiB and may grow to 1 GiB. Without one, JIT code has just 32 KiB
        // of machine stack, and a long match could end in a stack error.
        jitStack = pcre2_jit_stack_create_16(64 * 1024, 1024 * 1024 * 1024, nullptr);
        pcre2_jit_stack_assign_16(context, nullptr, jitStack);
        // Sized for the whole match and one group; it serves `jitted` as well, since both come
        // from the same pattern.
        data = pcre2_match_data_create_from_pattern_16(interpreted, nullptr);
    }
};

Pcre2& Pcre2Engine() {
    static Pcre2 engine;
    return engine;
}

const RE2& Re2Pattern() {
    static const RE2* pattern = [] {
        RE2::Options options;
        // Latin-1 makes each byte one character, so the dot also matches bytes that are not valid
        // UTF-8.
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_dot_nl(true);
        // A budget of 1 GiB; when RE2's DFA runs out of memory it falls back to a slower matcher.
        options.set_max_mem(std::int64_t{1} << 30);
        return new RE2("<LastLanguage>(.+)</LastLanguage>", options);
    }();
    return *pattern;
}

const std::wregex& StdPattern() {
    static const std::wregex pattern(L"<LastLanguage>([\\s\\S]+)</LastLanguage>");
    return pattern;
}

}  // namespace

const char* EngineName(Engine engine) {
    switch (engine) {
        case Engine::Floor: return "floor";
        case Engine::Whole: return "whole";
        case Engine::Search: return "search";
        case Engine::Plain: return "plain";
        case Engine::StdRegex: return "stdregex";
        case Engine::Pcre2: return "pcre2";
        case Engine::Pcre2Jit: return "pcre2jit";
        case Engine::Re2: return "re2";
    }
    return "?";
}

const char* EngineTitle(Engine engine) {
    switch (engine) {
        case Engine::Floor: return "floor (read + widen)";
        case Engine::Whole: return "ours, whole path";
        case Engine::Search: return "ours, Search";
        case Engine::Plain: return "ours, plain machine";
        case Engine::StdRegex: return "std::regex";
        case Engine::Pcre2: return "PCRE2";
        case Engine::Pcre2Jit: return "PCRE2 JIT";
        case Engine::Re2: return "RE2";
    }
    return "?";
}

// The match is exact and case-sensitive; an unknown name leaves `engine` unchanged.
bool EngineFromName(const std::string& name, Engine& engine) {
    for (Engine e : kEngines) {
        if (name == EngineName(e)) {
            engine = e;
            return true;
        }
    }
    return false;
}

void PrepareEngine(Engine engine) {
    switch (engine) {
        case Engine::Search:
        case Engine::Plain: (void)OurPattern(); return;
        case Engine::StdRegex: (void)StdPattern(); return;
        case Engine::Pcre2:
        case Engine::Pcre2Jit: (void)Pcre2Engine(); return;
        case Engine::Re2: (void)Re2Pattern(); return;
        case Engine::Floor:
        case Engine::Whole: return;  // the whole path compiles its pattern once on its first call
    }
}

void RunEngine(Engine engine, const std::string& path, EngineAnswer& answer) {
    // Reset first, so a reused answer keeps nothing from an earlier run, even on the early
    // returns.
    answer.found.clear();
    answer.stackBytes = 0;
    answer.textUnits = 0;
    const FileSources sources(path);
    const WideString widePath(path.begin(), path.end());
    if (engine == Engine::Whole) {
        answer.found = ReadLanguageFromSettingsFile(sources);
        return;
    }
    if (engine == Engine::Re2) {
        std::string bytes, error;
        (void)ReadWholeFile(path, bytes, error);  // an unreadable file finds nothing
        answer.textUnits = bytes.size();
        // `group` points into `bytes`, so its text must be copied before this block ends.
        re2::StringPiece group;
        if (RE2::PartialMatch(bytes, Re2Pattern(), &group)) {
            // Going through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
            // 0xFFE9.
            for (char c : group) answer.found.push_back(static_cast<unsigned char>(c));  // Latin-1
        }
        return;
    }
    WideString text;
    if (!ReadTextFile(widePath, text, sources)) std::abort();
    answer.textUnits = text.size();
    switch (engine) {
        case Engine::Floor: {
            const std::string length = std::to_string(text.size());
            answer.found.assign(length.begin(), length.end());
            return;
        }
        case Engine::Search:
        case Engine::Plain: {
            RegexMatch match(256);
            const char16_t* next = nullptr;
            // Search is given the length; SearchPlain gets only the pointer and so depends on the
            // terminating zero.
            const bool matched = engine == Engine::Search
                                     ? OurPattern().Search(text.c_str(), text.size(), &match, &next)
                                     : OurPattern().SearchPlain(text.c_str(), &match, &next);
            if (matched) answer.found.assign(match.Group(0).start, match.Group(0).end);
            // `match` is new in each run, so the capacity reflects this search alone.
            answer.stackBytes = match.stack.capacity * sizeof(RegexWord);
            return;
        }
        case Engine::StdRegex: {
            // Copied unit for unit: where wchar_t has 32 bits, a surrogate pair stays two
            // elements, and the cast below restores the same units.
            const std::wstring wideText(text.begin(), text.end());
            std::wsmatch match;
            if (std::regex_search(wideText, match, StdPattern())) {
                for (wchar_t c : match[1].str()) answer.found.push_back(static_cast<char16_t>(c));
            }
            return;
        }
        case Engine::Pcre2:
        case Engine::Pcre2Jit: {
            Pcre2& pcre = Pcre2Engine();
            const int rc = pcre2_match_16(engine == Engine::Pcre2 ? pcre.interpreted : pcre.jitted,
                                          reinterpret_cast<PCRE2_SPTR16>(text.c_str()), text.size(), 0,
                                          engine == Engine::Pcre2 ? PCRE2_NO_JIT : 0, pcre.data, pcre.context);
            // The result is the highest matched group plus one, so a match gives 2. ovector[0] and
            // [1] bound the whole match, [2] and [3] the group.
            if (rc > 1) {
                const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(pcre.data);
                answer.found.assign(text.begin() + static_cast<std::ptrdiff_t>(ovector[2]),
                                    text.begin() + static_cast<std::ptrdiff_t>(ovector[3]));
            } else if (rc != PCRE2_ERROR_NOMATCH) {
                // An error becomes the answer's text, such as "pcre2 error -47", so it can't pass
                // for an empty "no match".
                const std::string error = "pcre2 error " + std::to_string(rc);
                answer.found.assign(error.begin(), error.end());
            }
            return;
        }
        case Engine::Whole:
        case Engine::Re2:
            return;  // handled above
    }
}
