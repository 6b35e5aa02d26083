#pragma once
// The one random grammar of the pattern language the regex tests draw their
// patterns from, so that most patterns compile: literals, any character,
// classes, escapes and shorthands, the end anchors, plain and capture groups
// (empty ones too), negation, every loop operator and two-sided alternation.
// Each piece says whether it holds a loop or a construct that expands into
// one; with nestedLoops off, such a piece takes only "?" and "??", since loops
// around loops can take the plain machine exponential time on long texts.
#include <random>
#include <string>
#include <vector>

inline std::string PickOne(std::mt19937& random, const std::vector<std::string>& choices) {
    return choices[random() % choices.size()];
}

class RegexPatternGrammar {
public:
    struct Piece {
        std::string text;
        bool loops = false;
    };

    RegexPatternGrammar(std::mt19937& random, bool nestedLoops, unsigned longestSequence)
        : random_(random), nestedLoops_(nestedLoops), longestSequence_(longestSequence) {}

    Piece Sequence(int depth) {
        Piece out;
        const unsigned n = 1 + random_() % longestSequence_;
        for (unsigned i = 0; i < n; ++i) Join(out, Item(depth));
        return out;
    }

    Piece Atom(int depth) {
        switch (random_() % (depth > 2 ? 9 : 14)) {
            case 0: case 1: return {PickOne(random_, {"a", "b", "x", "A", "\\<", "\\>"})};
            case 2: return {"."};
            case 3: return {PickOne(random_, {"[ab]", "[^a]", "[a-x]", "[^<]", "[x]", "[^B]", "[a-b]", "[\\t-]"})};
            case 4: return {PickOne(random_, {"\\0", "\\1", "\\d", "\\n", "\\.", "\\q"})};
            case 5: return {PickOne(random_, {"$", "ab", "\\<a", "b\\>", "\\w", "\\z"}), true};
            case 6: case 7: case 8: return {PickOne(random_, {"a", "b", "x"})};
            case 9: return Around("(", Sequence(depth + 1), ")");
            case 10: case 11: return Around("{", Sequence(depth + 1), "}");
            case 12: return random_() % 4 == 0 ? Piece{"()"} : Around("(", Sequence(depth + 1), ")");
            default: return Around("!", Atom(depth + 1), "");
        }
    }

    Piece Item(int depth) {
        Piece out = Atom(depth);
        if (random_() % 3 == 0) {
            if (out.loops && !nestedLoops_ && random_() % 2 == 0) {
                out.text += PickOne(random_, {"?", "??"});
            } else {
                out.text += PickOne(random_, {"*", "+", "*", "+", "?", "*?", "+?", "??"});
                out.loops = true;
            }
        }
        if (random_() % 7 == 0) {
            out.text += "|";
            Join(out, Atom(depth));
        }
        return out;
    }

    // An item without a loop or a nested group, for long texts: beside the
    // one loop under test, it keeps the plain machine linear per start.
    std::string FlatItem() {
        std::string out = PickOne(random_, {"a", "b", "x", "A", "\\<", "\\>", ".", "[ab]", "[^a]", "\\d", "\\n",
                                            "$", "{a}", "{b}", "\\0", "!a", "(ab)", "!b"});
        if (random_() % 4 == 0) out += PickOne(random_, {"?", "??"});
        if (random_() % 8 == 0) out += "|" + PickOne(random_, {"a", "b", "{x}", "."});
        return out;
    }

    // Character soup for the odd corners: stray closers, dangling operators.
    std::string Soup() {
        const std::string alphabet = "ab.()[]{}|*+?!\\^$-0";
        std::string out;
        for (unsigned n = random_() % 8; n > 0; --n) out += alphabet[random_() % alphabet.size()];
        return out;
    }

private:
    static void Join(Piece& out, const Piece& more) {
        out.text += more.text;
        out.loops = out.loops || more.loops;
    }
    static Piece Around(const char* open, const Piece& inner, const char* close) {
        return {open + inner.text + close, inner.loops};
    }

    std::mt19937& random_;
    bool nestedLoops_;
    unsigned longestSequence_;
};
