// The compile routines: a recursive-descent translator that appends
// instructions while it reads the pattern once, left to right. Where the code
// of an item depends on what follows it (a loop operator, a '|'), the item is
// compiled, thrown away and compiled again inside the right scaffold.
//
// Recursion happens once per nesting level only (group, negation, shorthand
// expansion); sequences and chains of '|' are compiled in loops, so neither a
// long pattern nor a long chain of alternatives can exhaust the thread's stack.
#include "regex/regex_pattern.h"
#include "regex/regex_shorthand_table.h"

namespace {

bool IsDecimalDigit(char16_t c) {
    // Only '0' to '9' start a back-reference; other digits are ordinary characters.
    return c >= u'0' && c <= u'9';
}

}  // namespace

// Holds one nesting level open for as long as it lives.
class RegexPattern::NestingLevel {
public:
    explicit NestingLevel(RegexPattern& pattern) : pattern_(pattern) {
        if (pattern_.nesting_ >= kRegexMaxNesting) {
            pattern_.status = RegexStatus::NestingTooDeep;
            entered_ = false;
        } else {
            ++pattern_.nesting_;
        }
    }
    ~NestingLevel() {
        if (entered_) --pattern_.nesting_;
    }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    bool Entered() const { return entered_; }

private:
    RegexPattern& pattern_;
    bool entered_ = true;
};

std::uint32_t RegexPattern::CompileSequence(const char16_t*& position, Emptiness& flags) {
    if (*position == 0) return kNone;
    const std::uint32_t first = CompileAlternation(position, flags);
    if (first == kNone) return kNone;
    // The items after the first one each start from "may be empty" and the
    // sequence may be empty only if all of them may. An item that gives none
    // (a closer, the end, a dropped alternation) ends the sequence.
    Emptiness rest{true, true};
    while (*position != 0) {
        Emptiness item{true, true};
        const std::uint32_t entry = CompileAlternation(position, item);
        if (status != RegexStatus::Ok) return kNone;
        rest.mayBeEmpty = rest.mayBeEmpty && item.mayBeEmpty;
        rest.canMatchEmpty = rest.canMatchEmpty && item.canMatchEmpty;
        if (entry == kNone) break;
    }
    flags.mayBeEmpty = flags.mayBeEmpty && rest.mayBeEmpty;
    flags.canMatchEmpty = flags.canMatchEmpty && rest.canMatchEmpty;
    return first;
}

std::uint32_t RegexPattern::CompileAlternation(const char16_t*& position, Emptiness& flags) {
    // "a|b|c" nests to the right: a | (b | c). Each link is a scaffold around
    // its first side; the last alternative is compiled alone. The links are kept
    // here instead of on the call stack, and patched once the last one is known.
    struct Link {
        size_t start;           // program length before the scaffold
        std::uint32_t groupCount;
        std::int32_t slotCount;
        std::uint32_t endJump;  // the Jump at b, to the end of the alternation
        Emptiness firstSide;
    };
    GrowableArray<Link> links;
    // Every side starts from the flags the first side started from.
    const Emptiness incoming = flags;

    for (;;) {
        Link link{program.size, groupCount, slotCount, kNone, incoming};
        const char16_t* itemStart = position;
        const std::uint32_t a = Emit(RegexOp::PushPosition);
        Emit(RegexOp::CallSub, a + 4);
        Emit(RegexOp::PopPosition);
        Emit(RegexOp::Jump);
        if (status != RegexStatus::Ok) return kNone;

        Emptiness side = incoming;
        const std::uint32_t first = CompileRepeat(position, side);
        if (first == kNone) {
            if (status != RegexStatus::Ok) return kNone;
            // No item here. An empty second side drops the whole alternation (every
            // enclosing link too) and ends the sequence: "a|" at the end of a group
            // or of the pattern compiles to nothing. The classic flag keeps what the
            // outermost first side left in it; the other one must say what was
            // really compiled, which is nothing.
            const Link& outer = links.size != 0 ? links[0] : link;
            Shrink(outer.start);
            groupCount = outer.groupCount;
            slotCount = outer.slotCount;
            if (links.size != 0) flags.mayBeEmpty = links[0].firstSide.mayBeEmpty;
            flags.canMatchEmpty = incoming.canMatchEmpty;
            return kNone;
        }
        link.endJump = Emit(RegexOp::Jump);
        if (status != RegexStatus::Ok) return kNone;

        if (*position != u'|') {
            // The last alternative (or a plain item): throw the scaffold away and
            // compile the same item once more on its own.
            Shrink(link.start);
            groupCount = link.groupCount;
            slotCount = link.slotCount;
            position = itemStart;
            Emptiness last = incoming;
            std::uint32_t entry = CompileRepeat(position, last);
            if (entry == kNone) return kNone;  // only after an error: the text compiled before
            const size_t end = program.size;
            for (size_t i = links.size; i-- > 0;) {
                const Link& outer = links[i];
                program[outer.endJump].operand = static_cast<std::uint32_t>(end);
                program[outer.start + 3].operand = entry;
                entry = static_cast<std::uint32_t>(outer.start);
                last.mayBeEmpty = outer.firstSide.mayBeEmpty || last.mayBeEmpty;
                last.canMatchEmpty = outer.firstSide.canMatchEmpty || last.canMatchEmpty;
            }
            flags = last;
            return entry;
        }
        ++position;  // over '|'
        link.firstSide = side;
        if (!links.SetSize(links.size + 1)) {
            status = RegexStatus::OutOfMemory;
            return kNone;
        }
        links[links.size - 1] = link;
    }
}

std::uint32_t RegexPattern::CompileRepeat(const char16_t*& position, Emptiness& flags) {
    const size_t start = program.size;
    const std::uint32_t savedGroups = groupCount;
    const std::int32_t savedSlots = slotCount;
    const char16_t* atomStart = position;

    const std::uint32_t firstCopy = CompileAtom(position, flags);
    if (firstCopy == kNone) return kNone;
    const char16_t op = *position;
    if (op != u'*' && op != u'+' && op != u'?') return firstCopy;
    const bool lazy = position[1] == u'?';
    const bool once = op == u'?';
    const bool plus = op == u'+';

    // "X+" is X followed by the loop of "X*": the first copy stays, and the
    // second copy's groups get the same numbers. The other forms keep nothing.
    if (plus) {
        groupCount = savedGroups;
    } else {
        Shrink(start);
        groupCount = savedGroups;
        slotCount = savedSlots;
    }
    position = atomStart;

    Emptiness atom{false, false};
    std::uint32_t entry;
    if (!lazy) {
        const std::uint32_t slot = static_cast<std::uint32_t>(slotCount);
        const std::uint32_t g = EmitWithSlot(RegexOp::PushSlot);
        Emit(RegexOp::PositionToSlot, slot);
        Emit(RegexOp::PushPosition);
        Emit(RegexOp::CallSub, g + 7);
        Emit(RegexOp::PopPosition);
        Emit(RegexOp::PopSlot, slot);
        const std::uint32_t exitJump = Emit(RegexOp::Jump);
        if (status != RegexStatus::Ok) return kNone;
        if (CompileAtom(position, atom) == kNone) return kNone;
        // The progress check stops a greedy loop on an empty iteration, so only
        // the classic flag decides EmptyLoop here.
        if (!once && atom.mayBeEmpty) {
            status = RegexStatus::EmptyLoop;
            return kNone;
        }
        const std::uint32_t tail = Emit(RegexOp::FailIfNoProgress, slot);
        Emit(RegexOp::PositionToSlot, slot);
        if (!once) {
            Emit(RegexOp::Jump, g);
            AddLoopSite(g, tail);
        }
        if (status != RegexStatus::Ok) return kNone;
        program[exitJump].operand = static_cast<std::uint32_t>(program.size);
        entry = g;
    } else {
        const std::uint32_t l = Emit(RegexOp::CallSub);
        if (status != RegexStatus::Ok) return kNone;
        if (CompileAtom(position, atom) == kNone) return kNone;
        // A lazy loop has no progress check: an atom that can match without
        // consuming text (negation, empty group and back-reference included)
        // would push a choice point per turn for ever.
        if (!once && atom.canMatchEmpty) {
            status = RegexStatus::EmptyLoop;
            return kNone;
        }
        if (!once) Emit(RegexOp::Jump, l);
        if (status != RegexStatus::Ok) return kNone;
        program[l].operand = static_cast<std::uint32_t>(program.size);
        entry = l;
    }
    position += lazy ? 2 : 1;

    if (plus) {
        flags = atom;
        return firstCopy;
    }
    flags = Emptiness{true, true};
    return entry;
}

std::uint32_t RegexPattern::CompileAtom(const char16_t*& position, Emptiness& flags) {
    const char16_t c = *position;
    switch (c) {
        case 0:
        case u'}':
        case u']':
        case u')':
            return kNone;
        case u'{':
            return CompileCaptureGroup(position, flags);
        case u'(':
            return CompilePlainGroup(position, flags);
        case u'[':
            return CompileClass(position, flags);
        case u'!':
            return CompileNegation(position, flags);
        case u'.':
            ++position;
            flags = Emptiness{false, false};
            return Emit(RegexOp::AnyChar);
        case u'\\': {
            const char16_t escaped = position[1];
            if (escaped == 0) {
                // A trailing backslash matches only at the end of the text.
                ++position;
                flags = Emptiness{false, false};
                return Emit(RegexOp::Literal, 0);
            }
            if (IsDecimalDigit(escaped)) {
                ++position;
                // Saturates: any number past the groups opened so far is refused.
                std::uint32_t number = 0;
                while (IsDecimalDigit(*position)) {
                    if (number <= groupCount) number = number * 10 + (*position - u'0');
                    ++position;
                }
                if (number >= groupCount) {
                    status = RegexStatus::NoSuchGroup;
                    return kNone;
                }
                // A reference can match without consuming text (its group may be
                // empty or unset); only the lazy-loop check counts that.
                flags = Emptiness{false, true};
                return Emit(RegexOp::BackReference, number);
            }
            const std::uint32_t expanded = ExpandShorthand(position, flags);
            if (expanded != kNone || status != RegexStatus::Ok) return expanded;
            position += 2;
            flags = Emptiness{false, false};
            return Emit(RegexOp::Literal, escaped);
        }
        case u'$':
            if (position[1] == 0) {
                // Matches the terminator. The terminator is a start position only
                // for the empty text, so a pattern that can reach '$' without
                // consuming anything ("$", "a*$") never matches a non-empty text.
                ++position;
                flags = Emptiness{false, false};
                return Emit(RegexOp::Literal, 0);
            }
            break;
        default:
            break;
    }
    ++position;
    flags = Emptiness{false, false};
    return Emit(RegexOp::Literal, c);
}

std::uint32_t RegexPattern::CompileCaptureGroup(const char16_t*& position, Emptiness& flags) {
    NestingLevel level(*this);
    if (!level.Entered()) return kNone;
    const std::uint32_t n = groupCount++;
    ++position;  // over '{'
    const std::uint32_t c = Emit(RegexOp::PushGroupSpan, n);
    Emit(RegexOp::SetGroupStart, n);
    const std::uint32_t call = Emit(RegexOp::CallSub);
    Emit(RegexOp::PopGroupSpan, n);
    Emit(RegexOp::Backtrack);
    if (!CompileGroupBody(position, flags, call, u'}', RegexStatus::UnclosedBrace)) return kNone;
    Emit(RegexOp::SetGroupEnd, n);
    return status == RegexStatus::Ok ? c : kNone;
}

std::uint32_t RegexPattern::CompilePlainGroup(const char16_t*& position, Emptiness& flags) {
    NestingLevel level(*this);
    if (!level.Entered()) return kNone;
    ++position;  // over '('
    const std::uint32_t call = Emit(RegexOp::CallSub);
    Emit(RegexOp::Backtrack);
    if (!CompileGroupBody(position, flags, call, u')', RegexStatus::UnclosedParen)) return kNone;
    return call;
}

// The body of a group up to its closer, called from the group's CallSub. An
// empty body becomes a Nop: it matches without consuming text, and the classic
// flag keeps the value it came in with.
bool RegexPattern::CompileGroupBody(const char16_t*& position, Emptiness& flags, std::uint32_t call,
                                    char16_t closer, RegexStatus unclosed) {
    if (status != RegexStatus::Ok) return false;
    std::uint32_t inner = CompileSequence(position, flags);
    if (status != RegexStatus::Ok) return false;
    if (inner == kNone) {
        flags.canMatchEmpty = true;
        inner = Emit(RegexOp::Nop);
        if (status != RegexStatus::Ok) return false;
    }
    program[call].operand = inner;
    if (*position != closer) {
        status = unclosed;
        return false;
    }
    ++position;
    return true;
}

std::uint32_t RegexPattern::CompileClass(const char16_t*& position, Emptiness& flags) {
    ++position;  // over '['
    bool negated = false;
    if (*position == u']') {
        ++position;
        status = RegexStatus::EmptyClass;
        return kNone;
    }
    if (*position == u'^') {
        negated = true;
        ++position;
        if (*position == u']') {
            ++position;
            status = RegexStatus::EmptyClass;
            return kNone;
        }
    }
    const std::uint32_t cls = Emit(negated ? RegexOp::NotInRanges : RegexOp::InRanges);
    if (status != RegexStatus::Ok) return kNone;
    while (*position != u']' && *position != 0) {
        char16_t lower = 0;
        char16_t upper = 0;
        if (!ReadClassRange(position, lower, upper)) return kNone;
        Emit(RegexOp::Nop, lower);
        Emit(RegexOp::Nop, upper);
        if (status != RegexStatus::Ok) return kNone;
    }
    program[cls].operand = static_cast<std::uint32_t>(program.size);
    if (*position != u']') {
        status = RegexStatus::UnclosedBracket;
        return kNone;
    }
    ++position;
    flags = Emptiness{false, false};
    return cls;
}

bool RegexPattern::ReadClassRange(const char16_t*& position, char16_t& lower, char16_t& upper) {
    lower = *position;
    if (lower == u'\\') {
        ++position;
        if (*position == 0) {
            status = RegexStatus::UnclosedBracket;
            return false;
        }
        // "\t" is the tab; any other escaped character stands for itself.
        lower = *position == u't' ? u'\t' : *position;
    }
    ++position;
    if (*position != u'-') {
        upper = lower;
        return true;
    }
    ++position;
    upper = *position;  // taken literally, no escape
    if (upper == u']' || upper == 0) {
        status = RegexStatus::UnclosedBracket;
        return false;
    }
    if (upper < lower) {
        status = RegexStatus::ReversedRange;
        return false;
    }
    ++position;
    return true;
}

std::uint32_t RegexPattern::CompileNegation(const char16_t*& position, Emptiness& flags) {
    NestingLevel level(*this);
    if (!level.Entered()) return kNone;
    ++position;  // over '!'
    const std::uint32_t positionSlot = static_cast<std::uint32_t>(slotCount);
    const std::uint32_t n = EmitWithSlot(RegexOp::PositionToSlot);
    const std::uint32_t depthSlot = static_cast<std::uint32_t>(slotCount);
    EmitWithSlot(RegexOp::DepthToSlot);
    const std::uint32_t call = Emit(RegexOp::CallSub);
    Emit(RegexOp::SlotToPosition, positionSlot);
    Emit(RegexOp::SlotToDepth, depthSlot);
    const std::uint32_t jump = Emit(RegexOp::Jump);
    if (status != RegexStatus::Ok) return kNone;
    // No atom after '!' gives none; the enclosing alternation throws the
    // scaffold away.
    const std::uint32_t x = CompileAtom(position, flags);
    if (x == kNone) return kNone;
    // When X matches, restoring the depth drops X's choice points and with them
    // the saved spans of the groups inside X: those groups keep the spans X set.
    Emit(RegexOp::SlotToPosition, positionSlot);
    Emit(RegexOp::SlotToDepth, depthSlot);
    const std::uint32_t f = Emit(RegexOp::Backtrack);
    if (status != RegexStatus::Ok) return kNone;
    program[call].operand = x;
    program[jump].operand = f + 1;
    // "!X" never consumes text; the classic flag keeps X's value.
    flags.canMatchEmpty = true;
    return n;
}

std::uint32_t RegexPattern::ExpandShorthand(const char16_t*& position, Emptiness& flags) {
    const char16_t letter = position[1];
    const RegexShorthand* row = nullptr;
    for (const RegexShorthand& candidate : ShorthandTable) {
        if (candidate.letter == letter) {
            row = &candidate;
            break;
        }
    }
    if (row == nullptr) return kNone;
    NestingLevel level(*this);
    if (!level.Entered()) return kNone;
    // Compiled again at every use, as if the replacement stood in the pattern.
    const char16_t* replacement = row->replacement;
    const std::uint32_t entry = CompileSequence(replacement, flags);
    if (entry == kNone) {
        // The fixed replacements always compile, so this is a failed allocation
        // (or a replacement opened past the nesting bound or the program's, which
        // keep their own status).
        if (status != RegexStatus::NestingTooDeep && status != RegexStatus::ProgramTooLarge) {
            status = RegexStatus::BadShorthand;
        }
        return kNone;
    }
    position += 2;
    return entry;
}
