// The compiler: program listings are part of its contract, so these cases
// compare whole listings; then one case per status, the documented choices,
// and hostile nesting.
#include <string>

#include <gtest/gtest.h>

#include "regex/regex_pattern.h"
#include "tests/regex/regex_test_support.h"

namespace {

const char kSettingsPattern[] = "\\<LastLanguage\\>{.+}\\<\\/LastLanguage\\>";

std::string CompileListing(const std::string& pattern, std::int32_t caseSensitive = 1) {
    RegexPattern compiled;
    const WideString text = U16(pattern);
    const RegexStatus status = compiled.Compile(text.c_str(), caseSensitive);
    if (status != RegexStatus::Ok) return std::string("status ") + RegexStatusName(status);
    return "groups " + std::to_string(compiled.groupCount) + "\nslots " +
           std::to_string(compiled.slotCount) + "\n" + RegexProgramListing(compiled);
}

RegexStatus CompileStatus(const WideString& pattern, std::int32_t caseSensitive = 1) {
    RegexPattern compiled;
    return compiled.Compile(pattern.c_str(), caseSensitive);
}

struct ListingCase {
    const char* pattern;
    const char* listing;
};

const ListingCase kListings[] = {
    {kSettingsPattern,
     "groups 1\nslots 1\n"
     "0 CallSub 2\n1 NextStart 0\n"
     "2 Literal 60\n3 Literal 76\n4 Literal 97\n5 Literal 115\n6 Literal 116\n7 Literal 76\n"
     "8 Literal 97\n9 Literal 110\n10 Literal 103\n11 Literal 117\n12 Literal 97\n13 Literal 103\n"
     "14 Literal 101\n15 Literal 62\n"
     "16 PushGroupSpan 0\n17 SetGroupStart 0\n18 CallSub 21\n19 PopGroupSpan 0\n20 Backtrack 0\n"
     "21 AnyChar 0\n"
     "22 PushSlot 0\n23 PositionToSlot 0\n24 PushPosition 0\n25 CallSub 29\n26 PopPosition 0\n"
     "27 PopSlot 0\n28 Jump 33\n29 AnyChar 0\n30 FailIfNoProgress 0\n31 PositionToSlot 0\n"
     "32 Jump 22\n"
     "33 SetGroupEnd 0\n"
     "34 Literal 60\n35 Literal 47\n36 Literal 76\n37 Literal 97\n38 Literal 115\n39 Literal 116\n"
     "40 Literal 76\n41 Literal 97\n42 Literal 110\n43 Literal 103\n44 Literal 117\n45 Literal 97\n"
     "46 Literal 103\n47 Literal 101\n48 Literal 62\n"
     "49 Accept 0\n"},
    {"a*",
     "groups 0\nslots 1\n0 CallSub 2\n1 NextStart 0\n2 PushSlot 0\n3 PositionToSlot 0\n"
     "4 PushPosition 0\n5 CallSub 9\n6 PopPosition 0\n7 PopSlot 0\n8 Jump 13\n9 Literal 97\n"
     "10 FailIfNoProgress 0\n11 PositionToSlot 0\n12 Jump 2\n13 Accept 0\n"},
    {"a*?", "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 CallSub 5\n3 Literal 97\n4 Jump 2\n5 Accept 0\n"},
    {"^a", "groups 0\nslots 0\n0 CallSub 2\n1 GiveUp 0\n2 Literal 97\n3 Accept 0\n"},
    {"a$", "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 Literal 97\n3 Literal 0\n4 Accept 0\n"},
    {"x^", "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 Literal 120\n3 Literal 94\n4 Accept 0\n"},
    {"a$b",
     "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 Literal 97\n3 Literal 36\n4 Literal 98\n5 Accept 0\n"},
    {"", "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 Accept 0\n"},
    {"a?",
     "groups 0\nslots 1\n0 CallSub 2\n1 NextStart 0\n2 PushSlot 0\n3 PositionToSlot 0\n"
     "4 PushPosition 0\n5 CallSub 9\n6 PopPosition 0\n7 PopSlot 0\n8 Jump 12\n9 Literal 97\n"
     "10 FailIfNoProgress 0\n11 PositionToSlot 0\n12 Accept 0\n"},
    {"a??", "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 CallSub 4\n3 Literal 97\n4 Accept 0\n"},
    {"a+?",
     "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 Literal 97\n3 CallSub 6\n4 Literal 97\n5 Jump 3\n"
     "6 Accept 0\n"},
    {"a|b|c",
     "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 PushPosition 0\n3 CallSub 6\n4 PopPosition 0\n"
     "5 Jump 8\n6 Literal 97\n7 Jump 15\n8 PushPosition 0\n9 CallSub 12\n10 PopPosition 0\n"
     "11 Jump 14\n12 Literal 98\n13 Jump 15\n14 Literal 99\n15 Accept 0\n"},
    // Both copies of a "+" atom carry the same group numbers.
    {"{a}+",
     "groups 1\nslots 1\n0 CallSub 2\n1 NextStart 0\n2 PushGroupSpan 0\n3 SetGroupStart 0\n"
     "4 CallSub 7\n5 PopGroupSpan 0\n6 Backtrack 0\n7 Literal 97\n8 SetGroupEnd 0\n9 PushSlot 0\n"
     "10 PositionToSlot 0\n11 PushPosition 0\n12 CallSub 16\n13 PopPosition 0\n14 PopSlot 0\n"
     "15 Jump 26\n16 PushGroupSpan 0\n17 SetGroupStart 0\n18 CallSub 21\n19 PopGroupSpan 0\n"
     "20 Backtrack 0\n21 Literal 97\n22 SetGroupEnd 0\n23 FailIfNoProgress 0\n24 PositionToSlot 0\n"
     "25 Jump 9\n26 Accept 0\n"},
    {"!a",
     "groups 0\nslots 2\n0 CallSub 2\n1 NextStart 0\n2 PositionToSlot 0\n3 DepthToSlot 1\n4 CallSub 8\n"
     "5 SlotToPosition 0\n6 SlotToDepth 1\n7 Jump 12\n8 Literal 97\n9 SlotToPosition 0\n"
     "10 SlotToDepth 1\n11 Backtrack 0\n12 Accept 0\n"},
    {"[a-c-]",
     "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 InRanges 7\n3 Nop 97\n4 Nop 99\n5 Nop 45\n"
     "6 Nop 45\n7 Accept 0\n"},
    {"[^\\t\\]]",
     "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 NotInRanges 7\n3 Nop 9\n4 Nop 9\n5 Nop 93\n"
     "6 Nop 93\n7 Accept 0\n"},
    {"()", "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 CallSub 4\n3 Backtrack 0\n4 Nop 0\n5 Accept 0\n"},
    {"{{a}}",
     "groups 2\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 PushGroupSpan 0\n3 SetGroupStart 0\n4 CallSub 7\n"
     "5 PopGroupSpan 0\n6 Backtrack 0\n7 PushGroupSpan 1\n8 SetGroupStart 1\n9 CallSub 12\n"
     "10 PopGroupSpan 1\n11 Backtrack 0\n12 Literal 97\n13 SetGroupEnd 1\n14 SetGroupEnd 0\n15 Accept 0\n"},
    {"{a}\\0",
     "groups 1\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 PushGroupSpan 0\n3 SetGroupStart 0\n4 CallSub 7\n"
     "5 PopGroupSpan 0\n6 Backtrack 0\n7 Literal 97\n8 SetGroupEnd 0\n9 BackReference 0\n10 Accept 0\n"},
    {"\\t\\.\\", "groups 0\nslots 0\n0 CallSub 2\n1 NextStart 0\n2 Literal 116\n3 Literal 46\n4 Literal 0\n5 Accept 0\n"},
};

TEST(RegexCompile, ListingsAreExact) {
    for (const ListingCase& c : kListings) {
        EXPECT_EQ(CompileListing(c.pattern), c.listing) << "pattern " << c.pattern;
    }
}

// Pairs of patterns that must compile to the same program.
struct SameProgramCase {
    const char* pattern;
    std::int32_t caseSensitive;
    const char* same;
};

const SameProgramCase kSamePrograms[] = {
    {"a**", 1, "a*\\*"},          // an operator after an operator is an ordinary character
    {"A[B-C]", 0, "a[b-c]"},      // a case-insensitive compile folds the pattern
    {"\\N", 0, "\\n"},
    {"a)b", 1, "a"},              // a stray closer ends the pattern
    {"a]b", 1, "a"},
    {"a|", 1, ""},                // an empty second side drops the alternation...
    {"xa|", 1, "x"},              // ...with the rest of its sequence
    {"(a|)b", 1, "()b"},
    {"(xa|b|)c", 1, "(x)c"},
    {"(a!)", 1, "(a)"},           // '!' without an atom compiles to nothing
    {"\\w", 1, "([a-zA-Z]+)"},    // a shorthand is its replacement
    {"\\q", 1, "(\"[^\"]*\")|('[^']*')"},
    {"\\n", 1, "(\r|(\r?\n))"},
    {"\\e\\W", 1, "eW"},          // a letter with no shorthand stands for itself
};

TEST(RegexCompile, EquivalentPatternsCompileAlike) {
    for (const SameProgramCase& c : kSamePrograms) {
        EXPECT_EQ(CompileListing(c.pattern, c.caseSensitive), CompileListing(c.same))
            << "pattern " << c.pattern;
    }
}

TEST(RegexCompile, GroupsAndSlotsAreCounted) {
    RegexPattern pattern;
    ASSERT_EQ(pattern.Compile(u"{a}{b}", 1), RegexStatus::Ok);
    EXPECT_EQ(pattern.groupCount, 2u);
    // A loop takes its slot before the slots of what it holds; both copies of
    // a "+" atom take their own.
    ASSERT_EQ(pattern.Compile(u"(!a)+", 1), RegexStatus::Ok);
    EXPECT_EQ(pattern.slotCount, 5);
    EXPECT_EQ(pattern.program[2].kind, RegexOp::CallSub);
    EXPECT_EQ(pattern.program[4].operand, 0u);                 // first copy: PositionToSlot 0
    EXPECT_EQ(pattern.program[14].kind, RegexOp::PushSlot);
    EXPECT_EQ(pattern.program[14].operand, 2u);
    EXPECT_EQ(pattern.caseSensitive, 1);
    ASSERT_EQ(pattern.Compile(u"a", 0), RegexStatus::Ok);
    EXPECT_EQ(pattern.caseSensitive, 0);
}

struct StatusCase {
    const char* pattern;
    RegexStatus status;
};

const StatusCase kStatuses[] = {
    {"a", RegexStatus::Ok},
    {"{a", RegexStatus::UnclosedBrace},
    {"{a)", RegexStatus::UnclosedBrace},
    {"(a", RegexStatus::UnclosedParen},
    {"(a}", RegexStatus::UnclosedParen},
    {"[a", RegexStatus::UnclosedBracket},
    {"[a-]", RegexStatus::UnclosedBracket},
    {"[a-", RegexStatus::UnclosedBracket},
    {"[\\", RegexStatus::UnclosedBracket},
    {"[]", RegexStatus::EmptyClass},
    {"[^]", RegexStatus::EmptyClass},
    {"a\\1", RegexStatus::NoSuchGroup},
    {"\\0", RegexStatus::NoSuchGroup},
    {"{a}\\18446744073709551617", RegexStatus::NoSuchGroup},
    {"{a\\0}", RegexStatus::Ok},  // a group counts from its opening brace
    {"[z-a]", RegexStatus::ReversedRange},
    {"(a*)*", RegexStatus::EmptyLoop},
    {"(a*)+", RegexStatus::EmptyLoop},
    {"(a*)+?", RegexStatus::EmptyLoop},
    {"(a|b?)*", RegexStatus::EmptyLoop},
    {"(a*)?", RegexStatus::Ok},   // '?' is never an empty loop
    {"(a*)?" "?", RegexStatus::Ok},
    {"a*?", RegexStatus::Ok},
    {"(ab)+?", RegexStatus::Ok},
};

TEST(RegexCompile, EachStatusHasItsCause) {
    for (const StatusCase& c : kStatuses) {
        EXPECT_EQ(CompileStatus(U16(c.pattern)), c.status) << "pattern " << c.pattern;
    }
    RegexPattern pattern;
    EXPECT_EQ(pattern.Compile(nullptr, 1), RegexStatus::NullPattern);
}

TEST(RegexCompile, FailedCompileLeavesItsStatus) {
    RegexPattern pattern;
    ASSERT_EQ(pattern.Compile(u"a", 1), RegexStatus::Ok);
    EXPECT_EQ(pattern.Compile(u"[z-a]", 1), RegexStatus::ReversedRange);
    EXPECT_EQ(pattern.status, RegexStatus::ReversedRange);
    // A null pattern does not touch the object.
    EXPECT_EQ(pattern.Compile(nullptr, 0), RegexStatus::NullPattern);
    EXPECT_EQ(pattern.status, RegexStatus::ReversedRange);
    EXPECT_EQ(pattern.caseSensitive, 1);
    pattern.Clear();
    EXPECT_EQ(pattern.status, RegexStatus::Ok);
    EXPECT_EQ(pattern.program.size, 0u);
}

// Lazy loops have no progress check, so an atom that can match without
// consuming text would turn for ever: each of these pushed a choice point per
// turn until memory ran out.
TEST(RegexCompile, LazyLoopsOnAtomsThatMatchEmptyAreRefused) {
    const char* refused[] = {"!a*?b",   "{}*?b",    "{a?}\\0*?x", "(!a)+?",
                             "()*?",    "(b?a|)*?", "(x|())*?",    "{a}(\\0)*?"};
    for (const char* p : refused) {
        EXPECT_EQ(CompileStatus(U16(p)), RegexStatus::EmptyLoop) << "pattern " << p;
    }
    // The greedy forms and "??" stop on their own and compile as before.
    const char* accepted[] = {"!a*b", "{}*b", "{a?}\\0*x", "(!a)+", "()*", "!a??b", "{a}\\0??"};
    for (const char* p : accepted) {
        EXPECT_EQ(CompileStatus(U16(p)), RegexStatus::Ok) << "pattern " << p;
    }
}

// The second side of an alternation starts from the flag the first side
// started from, so an empty group there counts as empty where the sequence
// around it says so.
TEST(RegexCompile, SecondSideOfAlternationStartsLikeTheFirst) {
    EXPECT_EQ(CompileStatus(u"(b?(a|()))*"), RegexStatus::EmptyLoop);
    EXPECT_EQ(CompileStatus(u"((a|()))*"), RegexStatus::Ok);
}

WideString Repeat(const std::string& unit, size_t count) {
    WideString out;
    const WideString u = U16(unit);
    out.reserve(u.size() * count);
    for (size_t i = 0; i < count; ++i) out += u;
    return out;
}

TEST(RegexCompile, NestingStopsAtTheBound) {
    const size_t bound = kRegexMaxNesting;
    EXPECT_EQ(CompileStatus(Repeat("(", bound) + u"a" + Repeat(")", bound)), RegexStatus::Ok);
    EXPECT_EQ(CompileStatus(Repeat("(", bound + 1) + u"a" + Repeat(")", bound + 1)),
              RegexStatus::NestingTooDeep);
    EXPECT_EQ(CompileStatus(Repeat("!", bound) + u"a"), RegexStatus::Ok);
    EXPECT_EQ(CompileStatus(Repeat("!", bound + 1) + u"a"), RegexStatus::NestingTooDeep);
    // "\w" holds a group of its own: two levels.
    EXPECT_EQ(CompileStatus(Repeat("{", bound - 2) + u"\\w" + Repeat("}", bound - 2)), RegexStatus::Ok);
    EXPECT_EQ(CompileStatus(Repeat("{", bound - 1) + u"\\w" + Repeat("}", bound - 1)),
              RegexStatus::NestingTooDeep);
    // The worst shape at the bound: every level compiled four times over.
    EXPECT_EQ(CompileStatus(Repeat("{", bound) + u"a" + Repeat("}+", bound)), RegexStatus::Ok);
}

TEST(RegexCompile, HostilePatternsFailCleanlyOrCompile) {
    EXPECT_EQ(CompileStatus(Repeat("(", 200000)), RegexStatus::NestingTooDeep);
    EXPECT_EQ(CompileStatus(Repeat("{", 200000)), RegexStatus::NestingTooDeep);
    EXPECT_EQ(CompileStatus(Repeat("!", 200000)), RegexStatus::NestingTooDeep);
    EXPECT_EQ(CompileStatus(Repeat("(!\\n", 200000)), RegexStatus::NestingTooDeep);

    // Long sequences and long chains of alternatives are compiled in loops.
    RegexPattern pattern;
    const WideString literals = Repeat("a", 1000000);
    ASSERT_EQ(pattern.Compile(literals.c_str(), 1), RegexStatus::Ok);
    EXPECT_EQ(pattern.program.size, 1000003u);
    const WideString alternatives = Repeat("a|", 50000) + u"b";
    ASSERT_EQ(pattern.Compile(alternatives.c_str(), 1), RegexStatus::Ok);
    EXPECT_EQ(pattern.program.size, 50000u * 6 + 4);
    const WideString dropped = Repeat("a|", 50000);
    ASSERT_EQ(pattern.Compile(dropped.c_str(), 1), RegexStatus::Ok);
    EXPECT_EQ(pattern.program.size, 3u);
}

// The loops the compiler records for the search: every greedy loop with its
// head, slot and turn end, whether its atom takes one unit, the literal text
// after a one-unit loop, the leading literal text, and the loop every match
// passes without a choice before it. Code thrown away and compiled again (the
// first side of '|', the atom of a loop) leaves no loop behind.
struct LoopSiteCase {
    const char* pattern;
    const char* sites;  // "head slot tail single 'after'" per loop
    const char* lead;
    int required;       // index in loopSites, or -1
    int before;         // units a match consumes before it
};

std::string Units(const RegexNeedle& needle) { return std::string(needle.units, needle.units + needle.length); }

const LoopSiteCase kLoopSites[] = {
    {kSettingsPattern, "22 0 30 1 '</LastLanguage>'", "<LastLanguage>", 0, 15},
    {"x*|[ab]+c", "6 0 14 1 'c' 23 1 35 1 'c'", "", -1, 0},
    {"{ab}*", "2 0 17 0 ''", "", -1, 0},
    {"(a|b)+?x?", "", "", -1, 0},
    {"a{[^<]*}\\<b", "8 0 18 1 '<b'", "a", 0, 1},
    {"{.+}x", "8 0 16 1 'x'", "", 0, 1},
    {"a?.*x", "12 1 20 1 'x'", "", -1, 0},  // a choice before the loop
    {"^x+y", "3 0 11 1 'y'", "", -1, 0},  // one start only
    {"(a*)*", "", "", -1, 0},  // EmptyLoop: a failed compile leaves no table
};

TEST(RegexCompile, RecordsItsGreedyLoopsAndLeadingText) {
    for (const LoopSiteCase& c : kLoopSites) {
        RegexPattern pattern;
        const WideString text = U16(c.pattern);
        (void)pattern.Compile(text.c_str(), 1);
        std::string sites;
        for (size_t i = 0; i < pattern.loopSites.size; ++i) {
            const RegexLoopSite& site = pattern.loopSites[i];
            if (!sites.empty()) sites += " ";
            sites += std::to_string(site.head) + " " + std::to_string(site.slot) + " " + std::to_string(site.tail) +
                     " " + std::to_string(site.singleUnit) + " '" + Units(site.after) + "'";
            EXPECT_EQ(pattern.LoopOfSlot(site.slot), &site) << c.pattern;
            EXPECT_TRUE(pattern.IsGreedyLoopTail(site.tail + 1)) << c.pattern;
            EXPECT_EQ(pattern.program[site.head].kind, RegexOp::PushSlot) << c.pattern;
            EXPECT_EQ(pattern.program[site.tail + 2].operand, site.head) << c.pattern;
        }
        EXPECT_EQ(sites, c.sites) << c.pattern;
        EXPECT_EQ(Units(pattern.lead), c.lead) << c.pattern;
        EXPECT_EQ(pattern.requiredLoop, c.required < 0 ? RegexPattern::kNone : std::uint32_t(c.required)) << c.pattern;
        EXPECT_EQ(pattern.unitsBeforeRequiredLoop, static_cast<size_t>(c.before)) << c.pattern;
    }
}

TEST(RegexCompile, AfterTextPairsItsAnchorAwayFromTheLeadingText) {
    // "</LastLanguage>": anchor the second 'L'; '<' six units before it,
    // where "<LastLanguage>" never has one.
    RegexPattern pattern;
    (void)pattern.Compile(U16(kSettingsPattern).c_str(), 1);
    ASSERT_EQ(pattern.loopSites.size, 1u);
    const RegexNeedle& after = pattern.loopSites[0].after;
    EXPECT_EQ(after.anchor, 6u);
    EXPECT_EQ(after.partner, 0u);
    // A needle of one unit has no partner.
    RegexPattern run;
    (void)run.Compile(U16("{.+}x").c_str(), 1);
    EXPECT_EQ(run.loopSites[0].after.partner, run.loopSites[0].after.anchor);
}

TEST(RegexCompile, ProgramStopsAtTheBound) {
    // A million literals emit seven instructions each on the way (the '|'
    // scaffold, thrown away) and fit; twice as many do not.
    EXPECT_EQ(CompileStatus(WideString(1000000, u'a')), RegexStatus::Ok);
    EXPECT_EQ(CompileStatus(WideString(2000000, u'a')), RegexStatus::ProgramTooLarge);
    // The nesting bound's worst shape fits around fifteen literals, not sixteen.
    EXPECT_EQ(CompileStatus(Repeat("{", 8) + WideString(15, u'a') + Repeat("}+", 8)), RegexStatus::Ok);
    EXPECT_EQ(CompileStatus(Repeat("{", 8) + WideString(16, u'a') + Repeat("}+", 8)), RegexStatus::ProgramTooLarge);
    // Reached inside a shorthand's replacement, the bound keeps its own status.
    EXPECT_EQ(CompileStatus(Repeat("\\w+", 100000)), RegexStatus::ProgramTooLarge);
    // The object compiles again afterwards.
    RegexPattern pattern;
    const WideString tooLarge(2000000, u'a');
    ASSERT_EQ(pattern.Compile(tooLarge.c_str(), 1), RegexStatus::ProgramTooLarge);
    RegexMatch match(16);
    EXPECT_FALSE(pattern.Search(u"aaa", &match, nullptr));
    ASSERT_EQ(pattern.Compile(u"a", 1), RegexStatus::Ok);
    EXPECT_TRUE(pattern.Search(u"aaa", &match, nullptr));
}

}  // namespace
