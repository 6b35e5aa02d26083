// The backtracking machine: runs a compiled program over a zero-terminated
// UTF-16 text with an explicit stack of words, trying each start position in
// turn until the program reaches Accept. One interpreter serves both searches:
// SearchPlain runs it one instruction at a time; Search lets the shortcuts
// (regex_shortcuts.h) in at three named hooks, each leaving every result as
// the plain machine gives it.
#include "regex/regex_case_fold.h"
#include "regex/regex_pattern.h"
#include "regex/regex_shortcuts.h"

namespace {

// A group's span as a back-reference sees it: empty unless both ends are set
// and in order (inside its own group, or on a later turn of a loop, the start
// may already lie past the end the previous turn left).
size_t ReferenceLength(const RegexSpan& span) {
    if (span.start == nullptr || span.end == nullptr || span.end < span.start) return 0;
    return static_cast<size_t>(span.end - span.start);
}

// Positions found in the folded copy `base` lie at the same offsets in the
// caller's text: the match, its groups and where the search ended (q).
void ReportInCallersText(RegexMatch& m, const char16_t* text, const char16_t* base, const char16_t* q,
                         const char16_t** next) {
    const auto back = [&](const char16_t* position) -> const char16_t* {
        return position == nullptr ? nullptr : text + (position - base);
    };
    m.matchStart = back(m.matchStart);
    m.matchEnd = back(q);
    for (size_t i = 0; i < m.groups.size; ++i) {
        m.groups[i].start = back(m.groups[i].start);
        m.groups[i].end = back(m.groups[i].end);
    }
    if (next != nullptr) *next = back(q);
}

// `length` is where the terminator is, and no unit before it is zero.
template <typename Shortcuts>
bool Run(const RegexPattern& pattern, const char16_t* text, size_t length, RegexMatch* match,
         const char16_t** next) {
    if (text == nullptr || match == nullptr) return false;
    if (next != nullptr) *next = nullptr;
    // A failed compile leaves a partial program with unpatched targets.
    if (pattern.status != RegexStatus::Ok || pattern.program.size == 0) return false;
    GrowableArray<char16_t> folded;
    const char16_t* base = text;
    if (pattern.caseSensitive == 0) {
        if (!FoldRegexText(text, length, folded)) return false;
        base = folded.data;
    }
    if (!match->Prepare(pattern.slotCount, pattern.groupCount)) return false;

    RegexMatch& m = *match;
    const RegexInstruction* code = pattern.program.data;
    RegexWord* slots = m.slots.data;
    RegexSpan* groups = m.groups.data;
    Shortcuts shortcuts(pattern, m, base, length);
    RegexCursor c{base, base, 0};
    bool matched = false;
    if (!shortcuts.EnterFirst(c)) goto done;
    for (;;) {
        if (c.a == 0) m.matchStart = c.q;
        const RegexInstruction& instruction = code[c.a];
        const std::uint32_t operand = instruction.operand;
        bool fail = false;
        bool pushed = true;
        switch (instruction.kind) {
            case RegexOp::Nop: ++c.a; break;
            case RegexOp::SetGroupStart: groups[operand].start = c.q; ++c.a; break;
            case RegexOp::SetGroupEnd: groups[operand].end = c.q; ++c.a; break;
            case RegexOp::Literal:
                if (operand == 0) {
                    fail = *c.q != 0;
                    ++c.a;
                } else if (*c.q == operand) {
                    ++c.q;
                    ++c.a;
                } else {
                    fail = true;
                }
                break;
            case RegexOp::AnyChar:
                fail = *c.q == 0;
                if (!fail) { ++c.q; ++c.a; }
                break;
            case RegexOp::InRanges:
            case RegexOp::NotInRanges:
                fail = *c.q == 0 ||
                       RegexUnitInRanges(code, c.a, *c.q) != (instruction.kind == RegexOp::InRanges);
                if (!fail) { ++c.q; c.a = operand; }
                break;
            case RegexOp::Jump: c.a = operand; break;
            case RegexOp::PushPosition: pushed = m.PushEntry(RegexWordOf(c.q)); ++c.a; break;
            case RegexOp::PopPosition: c.q = RegexPositionOf(m.PopEntry()); ++c.a; break;
            case RegexOp::CallSub: pushed = m.PushEntry(c.a + 1); c.a = operand; break;
            case RegexOp::Backtrack: fail = true; break;
            case RegexOp::PushSlot:
                if (shortcuts.TakeRun(c, operand, pushed)) break;
                pushed = m.PushEntry(slots[operand]);
                ++c.a;
                break;
            case RegexOp::PopSlot: slots[operand] = m.PopEntry(); ++c.a; break;
            case RegexOp::PositionToSlot:
                if (!pattern.IsGreedyLoopTail(c.a)) slots[operand] = RegexWordOf(c.q);
                ++c.a;
                break;
            case RegexOp::DepthToSlot: slots[operand] = m.depth; ++c.a; break;
            case RegexOp::SlotToPosition: c.q = RegexPositionOf(slots[operand]); ++c.a; break;
            case RegexOp::SlotToDepth: m.depth = static_cast<std::uint32_t>(slots[operand]); ++c.a; break;
            case RegexOp::FailIfNoProgress: fail = c.q == RegexPositionOf(slots[operand]); ++c.a; break;
            case RegexOp::BackReference: {
                // The text is already folded when case does not count, so an
                // exact comparison serves both ways. The span holds no
                // terminator, so a mismatch stops the loop before it passes q's.
                const RegexSpan& span = groups[operand];
                const size_t refLength = ReferenceLength(span);
                size_t i = 0;
                while (i < refLength && c.q[i] == span.start[i]) ++i;
                fail = i != refLength;
                if (!fail) { c.q += refLength; ++c.a; }
                break;
            }
            case RegexOp::GiveUp: goto done;
            case RegexOp::NextStart:
                // An empty text is tried at its terminator only; a start never
                // moves past the terminator.
                if (*c.start == 0) {
                    c.q = c.start;
                    goto done;
                }
                c.q = ++c.start;
                if (*c.q == 0) goto done;
                m.depth = 0;
                c.a = 0;
                if (!shortcuts.EnterNext(c)) goto done;
                break;
            case RegexOp::Accept:
                matched = true;
                goto done;
            case RegexOp::PushGroupSpan:
                pushed = m.PushEntry(RegexWordOf(groups[operand].start)) &&
                         m.PushEntry(RegexWordOf(groups[operand].end));
                ++c.a;
                break;
            case RegexOp::PopGroupSpan:
                groups[operand].end = RegexPositionOf(m.PopEntry());
                groups[operand].start = RegexPositionOf(m.PopEntry());
                ++c.a;
                break;
            default: goto done;  // the compiler emits no other kind
        }
        // A choice point that cannot be saved ends the search: going on without
        // it would resume at the wrong place.
        if (!pushed) goto done;
        if (!fail) continue;
        c.a = static_cast<std::uint32_t>(m.PopEntry());
        shortcuts.GiveBack(c);
    }
done:
    ReportInCallersText(m, text, base, c.q, next);
    return matched;
}

size_t TextLength(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // namespace

bool RegexPattern::Search(const char16_t* text, RegexMatch* match, const char16_t** next) const {
    if (text == nullptr || match == nullptr) return false;
    return Run<RegexShortcuts>(*this, text, TextLength(text), match, next);
}

bool RegexPattern::Search(const char16_t* text, size_t length, RegexMatch* match,
                          const char16_t** next) const {
    return Run<RegexShortcuts>(*this, text, length, match, next);
}

bool RegexPattern::SearchPlain(const char16_t* text, RegexMatch* match, const char16_t** next) const {
    if (text == nullptr || match == nullptr) return false;
    return Run<RegexNoShortcuts>(*this, text, TextLength(text), match, next);
}
