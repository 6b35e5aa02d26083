// The cost of compiling hostile patterns: the longest compiles are those that
// reach the bound on emitted instructions (kRegexMaxEmitted) and stop with
// ProgramTooLarge. Prints, per pattern, its status, the program kept and the
// best of three compile times.
// Usage: regex_compile_cost
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "regex/regex_pattern.h"

namespace {

std::u16string Repeat(const std::u16string& unit, size_t count) {
    std::u16string out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

}  // namespace

int main() {
    struct Case {
        std::string title;
        std::u16string pattern;
    };
    std::vector<Case> cases;
    for (size_t inner : {1, 15, 16, 40000}) {
        cases.push_back({"8 nested {...}+ around " + std::to_string(inner) + " literals",
                         Repeat(u"{", 8) + Repeat(u"a", inner) + Repeat(u"}+", 8)});
    }
    cases.push_back({"8 nested (...\\|b)+ around 1000 literals", Repeat(u"(", 8) + Repeat(u"a", 1000) + Repeat(u"|b)+", 8)});
    cases.push_back({"1,000,000 literals", Repeat(u"a", 1000000)});
    cases.push_back({"2,000,000 literals", Repeat(u"a", 2000000)});
    cases.push_back({"50,000 alternatives", Repeat(u"a|", 50000) + u"b"});
    cases.push_back({"100,000 \\w+", Repeat(u"\\w+", 100000)});
    cases.push_back({"the settings pattern", u"\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>"});
    std::printf("| pattern | status | program (instructions) | compile (ms, best of 3) |\n|---|---|---|---|\n");
    for (const Case& c : cases) {
        double best = 1e300;
        RegexStatus status = RegexStatus::Ok;
        size_t program = 0;
        for (int run = 0; run < 3; ++run) {
            RegexPattern pattern;
            const auto begin = std::chrono::steady_clock::now();
            status = pattern.Compile(c.pattern.c_str(), 1);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            program = pattern.program.size;
            if (ms < best) best = ms;
        }
        std::printf("| %s | %s | %zu | %.2f |\n", c.title.c_str(), RegexStatusName(status), program, best);
    }
    return 0;
}
