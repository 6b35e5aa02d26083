// A second, deliberately plain runner of the same program, checked against
// RegexPattern::Search over generated patterns and texts. It keeps positions
// as indices, tries each start position in a loop of its own, and treats the
// program's start instructions (0 and 1) as that loop; everything else is a
// direct reading of the instruction table. It also checks that compiled
// programs keep their targets inside the program and never pop an empty stack.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "regex/regex_pattern.h"
#include "tests/regex/regex_pattern_grammar.h"
#include "tests/regex/regex_test_support.h"

namespace {

struct OracleResult {
    bool finished = true;  // false: stopped after too many steps
    bool matched = false;
    long start = -1;
    long end = -1;
    long next = -1;
    std::vector<std::pair<long, long>> groups;
};

OracleResult RunOracle(const RegexPattern& pattern, const WideString& original, std::string& fault) {
    WideString text = original;
    if (pattern.caseSensitive == 0) {
        for (char16_t& c : text) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    const long length = static_cast<long>(text.size());
    const auto at = [&](long q) -> char16_t { return q < length ? text[q] : 0; };
    const std::vector<RegexInstruction> code(pattern.program.data, pattern.program.data + pattern.program.size);
    const bool anchored = code[1].kind == RegexOp::GiveUp;

    OracleResult r;
    r.groups.assign(pattern.groupCount, {-1, -1});
    std::vector<long> slots(pattern.slotCount, 0);
    long steps = 0;
    long q = 0;
    for (long s = 0;; ++s) {
        // One start position: run from instruction 2 with the bottom entry 1,
        // which the pop of a complete failure reaches.
        std::vector<long> stack{1};
        q = s;
        size_t a = 2;
        r.start = s;
        for (;;) {
            if (++steps > 1000000) {
                r.finished = false;
                return r;
            }
            if (a >= code.size()) {
                fault = "jump outside the program";
                return r;
            }
            bool fail = false;
            const RegexInstruction in = code[a];
            const long x = in.operand;
            const auto pop = [&]() -> long {
                if (stack.empty()) {
                    fault = "pop of an empty stack";
                    return 0;
                }
                const long v = stack.back();
                stack.pop_back();
                return v;
            };
            switch (in.kind) {
                case RegexOp::Nop: ++a; break;
                case RegexOp::SetGroupStart: r.groups[x].first = q; ++a; break;
                case RegexOp::SetGroupEnd: r.groups[x].second = q; ++a; break;
                case RegexOp::Literal:
                    if (x == 0 ? q == length : (q < length && text[q] == x)) {
                        if (x != 0) ++q;
                        ++a;
                    } else {
                        fail = true;
                    }
                    break;
                case RegexOp::AnyChar:
                    if (q < length) { ++q; ++a; } else { fail = true; }
                    break;
                case RegexOp::InRanges:
                case RegexOp::NotInRanges: {
                    bool inside = false;
                    for (size_t i = a + 1; i + 1 < static_cast<size_t>(x); i += 2) {
                        inside = inside || (code[i].operand <= at(q) && at(q) <= code[i + 1].operand);
                    }
                    if (q < length && inside == (in.kind == RegexOp::InRanges)) {
                        ++q;
                        a = x;
                    } else {
                        fail = true;
                    }
                    break;
                }
                case RegexOp::Jump: a = x; break;
                case RegexOp::PushPosition: stack.push_back(q); ++a; break;
                case RegexOp::PopPosition: q = pop(); ++a; break;
                case RegexOp::CallSub: stack.push_back(static_cast<long>(a) + 1); a = x; break;
                case RegexOp::Backtrack: fail = true; break;
                case RegexOp::PushSlot: stack.push_back(slots[x]); ++a; break;
                case RegexOp::PopSlot: slots[x] = pop(); ++a; break;
                case RegexOp::PositionToSlot:
                    if (!pattern.IsGreedyLoopTail(static_cast<std::uint32_t>(a))) slots[x] = q;
                    ++a;
                    break;
                case RegexOp::DepthToSlot: slots[x] = static_cast<long>(stack.size()); ++a; break;
                case RegexOp::SlotToPosition: q = slots[x]; ++a; break;
                case RegexOp::SlotToDepth: stack.resize(slots[x]); ++a; break;
                case RegexOp::FailIfNoProgress: fail = q == slots[x]; ++a; break;
                case RegexOp::BackReference: {
                    const auto span = r.groups[x];
                    const long n = (span.first >= 0 && span.second >= span.first) ? span.second - span.first : 0;
                    if (text.compare(q, n, text, span.first < 0 ? 0 : span.first, n) == 0 && q + n <= length) {
                        q += n;
                        ++a;
                    } else {
                        fail = true;
                    }
                    break;
                }
                case RegexOp::Accept:
                    r.matched = true;
                    r.end = q;
                    r.next = q;
                    return r;
                case RegexOp::PushGroupSpan:
                    stack.push_back(r.groups[x].first);
                    stack.push_back(r.groups[x].second);
                    ++a;
                    break;
                case RegexOp::PopGroupSpan:
                    r.groups[x].second = pop();
                    r.groups[x].first = pop();
                    ++a;
                    break;
                default:
                    fault = std::string("unexpected ") + RegexOpName(in.kind) + " at " + std::to_string(a);
                    return r;
            }
            if (!fault.empty()) return r;
            if (fail) {
                a = static_cast<size_t>(pop());
                if (a == 1) break;  // every way from this start has failed
            }
        }
        // A pattern beginning with '^' is tried at the first start only; an
        // empty text at its terminator only; a start never reaches the terminator.
        if (anchored) break;
        if (s + 1 >= length) {
            if (length > 0) q = length;
            break;
        }
    }
    r.end = q;
    r.next = q;
    return r;
}

// Positions in the caller's text as indices, -1 for none.
long Index(const char16_t* base, const char16_t* p) { return p == nullptr ? -1 : static_cast<long>(p - base); }

// Loops around loops are fine here: the texts are at most six units long.
std::string Pattern(std::mt19937& random) {
    RegexPatternGrammar grammar(random, true, 3);
    if (random() % 5 == 0) return grammar.Soup();
    const std::string anchor = random() % 6 == 0 ? "^" : "";
    return anchor + grammar.Sequence(0).text;
}

TEST(RegexOracle, SearchAgreesWithThePlainRunner) {
    std::mt19937 random(20261220);
    const std::string letters = "abAB1 '\r\n";
    for (int round = 0; round < 3000; ++round) {
        const std::string source = Pattern(random);
        const std::int32_t caseSensitive = random() % 4 == 0 ? 0 : 1;
        const WideString p = U16(source);
        RegexPattern pattern;
        if (pattern.Compile(p.c_str(), caseSensitive) != RegexStatus::Ok) continue;
        // The same pattern always compiles to the same program.
        RegexPattern again;
        ASSERT_EQ(again.Compile(p.c_str(), caseSensitive), RegexStatus::Ok);
        ASSERT_EQ(RegexProgramListing(again), RegexProgramListing(pattern)) << source;

        for (int t = 0; t < 4; ++t) {
            std::string ascii;
            const unsigned n = random() % 7;
            for (unsigned i = 0; i < n; ++i) ascii += letters[random() % (t < 2 ? 3 : letters.size())];
            std::string fault;
            const OracleResult expected = RunOracle(pattern, U16(ascii), fault);
            ASSERT_EQ(fault, "") << "pattern " << source << " text " << ascii;
            // Texts this short take few steps; a program still running after a
            // million turns a loop for ever (as lazy loops on empty atoms did).
            ASSERT_TRUE(expected.finished) << "pattern " << source << " text " << ascii;

            const auto text = ExactText(U16(ascii));
            RegexMatch match(1);
            const char16_t* next = nullptr;
            const bool matched = pattern.Search(text.get(), &match, &next);
            const std::string where = "pattern " + source + " icase " + std::to_string(!caseSensitive) +
                                      " text '" + ascii + "'";
            ASSERT_EQ(matched, expected.matched) << where;
            EXPECT_EQ(Index(text.get(), match.matchEnd), expected.end) << where;
            EXPECT_EQ(Index(text.get(), next), expected.next) << where;
            if (matched) {
                EXPECT_EQ(Index(text.get(), match.matchStart), expected.start) << where;
                for (std::uint32_t g = 0; g < pattern.groupCount; ++g) {
                    EXPECT_EQ(Index(text.get(), match.Group(g).start), expected.groups[g].first) << where << " group " << g;
                    EXPECT_EQ(Index(text.get(), match.Group(g).end), expected.groups[g].second) << where << " group " << g;
                }
            }
        }
    }
}

}  // namespace
