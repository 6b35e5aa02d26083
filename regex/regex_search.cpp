// The plain backtracking machine: runs a compiled program over a
// zero-terminated UTF-16 text with an explicit stack of words, one instruction
// at a time, trying each start position in turn until the program reaches
// Accept. It is the reference the fast search (regex_fast_search.cpp) must
// agree with in every result.
#include "regex/regex_pattern.h"
#include "regex/regex_loop_tail.h"

namespace {

RegexWord FromPosition(const char16_t* position) { return reinterpret_cast<RegexWord>(position); }
const char16_t* ToPosition(RegexWord word) { return reinterpret_cast<const char16_t*>(word); }

// A group's span as a back-reference sees it: empty unless both ends are set
// and in order (inside its own group, or on a later turn of a loop, the start
// may already lie past the end the previous turn left).
size_t ReferenceLength(const RegexSpan& span) {
    if (span.start == nullptr || span.end == nullptr || span.end < span.start) return 0;
    return static_cast<size_t>(span.end - span.start);
}

}  // namespace

bool RegexPattern::SearchPlain(const char16_t* text, RegexMatch* match, const char16_t** next) const {
    if (text == nullptr || match == nullptr) return false;
    if (next != nullptr) *next = nullptr;
    // A failed compile leaves a partial program with unpatched targets.
    if (status != RegexStatus::Ok || program.size == 0) return false;

    GrowableArray<char16_t> folded;
    const char16_t* base = text;
    if (caseSensitive == 0) {
        size_t length = 0;
        while (text[length] != 0) ++length;
        if (!folded.SetSize(length + 1)) return false;
        for (size_t i = 0; i <= length; ++i) {
            const char16_t c = text[i];
            folded[i] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
        }
        base = folded.data;
    }
    if (!match->Prepare(slotCount, groupCount)) return false;

    RegexMatch& m = *match;
    const RegexInstruction* code = program.data;
    const size_t size = program.size;
    RegexWord* slots = m.slots.data;
    RegexSpan* groups = m.groups.data;
    const char16_t* start = base;
    const char16_t* q = base;
    std::uint32_t a = 0;
    bool matched = false;

    for (;;) {
        if (a == 0) m.matchStart = q;
        const RegexInstruction& instruction = code[a];
        const std::uint32_t operand = instruction.operand;
        bool fail = false;
        bool pushed = true;
        switch (instruction.kind) {
            case RegexOp::Nop:
                ++a;
                break;
            case RegexOp::SetGroupStart:
                groups[operand].start = q;
                ++a;
                break;
            case RegexOp::SetGroupEnd:
                groups[operand].end = q;
                ++a;
                break;
            case RegexOp::Literal:
                if (operand == 0) {
                    fail = *q != 0;
                    ++a;
                } else if (*q == operand) {
                    ++q;
                    ++a;
                } else {
                    fail = true;
                }
                break;
            case RegexOp::AnyChar:
                if (*q == 0) {
                    fail = true;
                } else {
                    ++q;
                    ++a;
                }
                break;
            case RegexOp::InRanges:
            case RegexOp::NotInRanges: {
                if (*q == 0) {
                    fail = true;
                    break;
                }
                bool inside = false;
                for (std::uint32_t i = a + 1; i + 1 < operand; i += 2) {
                    if (code[i].operand <= *q && *q <= code[i + 1].operand) {
                        inside = true;
                        break;
                    }
                }
                if (inside == (instruction.kind == RegexOp::InRanges)) {
                    ++q;
                    a = operand;
                } else {
                    fail = true;
                }
                break;
            }
            case RegexOp::Jump:
                a = operand;
                break;
            case RegexOp::PushPosition:
                pushed = m.PushEntry(FromPosition(q));
                ++a;
                break;
            case RegexOp::PopPosition:
                q = ToPosition(m.PopEntry());
                ++a;
                break;
            case RegexOp::CallSub:
                pushed = m.PushEntry(a + 1);
                a = operand;
                break;
            case RegexOp::Backtrack:
                fail = true;
                break;
            case RegexOp::PushSlot:
                pushed = m.PushEntry(slots[operand]);
                ++a;
                break;
            case RegexOp::PopSlot:
                slots[operand] = m.PopEntry();
                ++a;
                break;
            case RegexOp::PositionToSlot:
                if (!IsGreedyLoopTail(code, size, a)) slots[operand] = FromPosition(q);
                ++a;
                break;
            case RegexOp::DepthToSlot:
                slots[operand] = m.depth;
                ++a;
                break;
            case RegexOp::SlotToPosition:
                q = ToPosition(slots[operand]);
                ++a;
                break;
            case RegexOp::SlotToDepth:
                m.depth = static_cast<std::uint32_t>(slots[operand]);
                ++a;
                break;
            case RegexOp::FailIfNoProgress:
                fail = q == ToPosition(slots[operand]);
                ++a;
                break;
            case RegexOp::BackReference: {
                // The text is already folded when case does not count, so an
                // exact comparison serves both ways. The span holds no
                // terminator, so a mismatch stops the loop before it passes q's.
                const RegexSpan& span = groups[operand];
                const size_t length = ReferenceLength(span);
                size_t i = 0;
                while (i < length && q[i] == span.start[i]) ++i;
                if (i == length) {
                    q += length;
                    ++a;
                } else {
                    fail = true;
                }
                break;
            }
            case RegexOp::GiveUp:
                goto done;
            case RegexOp::NextStart:
                // An empty text is tried at its terminator only; a start never
                // moves past the terminator.
                if (*start == 0) {
                    q = start;
                    goto done;
                }
                ++start;
                q = start;
                if (*q == 0) goto done;
                m.depth = 0;
                a = 0;
                break;
            case RegexOp::Accept:
                matched = true;
                goto done;
            case RegexOp::PushGroupSpan:
                pushed = m.PushEntry(FromPosition(groups[operand].start)) &&
                         m.PushEntry(FromPosition(groups[operand].end));
                ++a;
                break;
            case RegexOp::PopGroupSpan:
                groups[operand].end = ToPosition(m.PopEntry());
                groups[operand].start = ToPosition(m.PopEntry());
                ++a;
                break;
            default:
                // The compiler emits no other kind.
                goto done;
        }
        // A choice point that cannot be saved ends the search: going on without
        // it would resume at the wrong place.
        if (!pushed) goto done;
        if (fail) a = static_cast<std::uint32_t>(m.PopEntry());
    }

done:
    // Positions found in the folded copy lie at the same offsets in the caller's text.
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
    return matched;
}
