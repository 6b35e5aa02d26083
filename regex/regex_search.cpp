// The backtracking machine: runs a compiled program over a zero-terminated
// UTF-16 text with an explicit stack of words, trying each start position in
// turn until the program reaches Accept. One interpreter serves both searches:
// SearchPlain runs it one instruction at a time; Search switches on shortcuts
// that leave every result as the plain machine gives it.
// 1. Start positions: when the pattern begins with literal text, starts where
//    that text is absent fail on it without touching anything, so they are
//    skipped with a block scan.
// 2. A greedy loop over a single-unit atom takes all its turns in one step and
//    holds them in one RunFrame under the loop's own choice point.
// 3. Giving turns back: when every way on from the loop begins with literal
//    text, turns that end where that text is absent would fail on it at once;
//    they are dropped together, and the turn that is left runs as usual. What
//    a search learns about where that text is absent is kept for the later
//    starts of the same search, so a text whose every start opens the loop is
//    not scanned once per start; and when every match passes the loop, the
//    starts after which that text is absent are not tried at all.
// Literal runs are found by the C library's byte scan (memchr) on one unit of
// the run, or, where that unit is frequent, by testing two of its units at
// their distance (regex_text_scan.h).
#include "regex/regex_case_fold.h"
#include "regex/regex_pattern.h"
#include "regex/regex_text_scan.h"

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

// The turns of a single-unit loop that may still be given back, held on the
// stack as three entries under the loop's choice point (its PopPosition, which
// the plain machine leaves once per turn). Turn t began at runStart + t; the
// plain machine would have pushed, for each turn, the slot as it was, the
// turn's start and the choice point.
struct RunFrame {
    RegexWord slotBefore;  // the slot before the loop: what giving back turn 0 restores
    RegexWord runStart;    // where turn 0 began
    RegexWord highestTurn; // the highest turn still held

    static constexpr std::uint32_t kEntries = 3;

    // The frame whose choice point has just been popped: entries depth-2 to depth.
    static RunFrame Below(const RegexMatch& m) {
        const RegexWord* top = m.stack.data + m.depth;
        return RunFrame{top[-2], top[-1], top[0]};
    }
};

// What one search learns about its text, for the shortcuts.
class ShortcutState {
public:
    ShortcutState(const RegexPattern& pattern, const char16_t* base, std::ptrdiff_t end)
        : pattern_(pattern), base_(base), end_(end) {}

    // The first start at or after s where the leading text occurs, or -1.
    std::ptrdiff_t NextLeadStart(std::ptrdiff_t s) const {
        const RegexNeedle& lead = pattern_.lead;
        if (leadFreeLow_ <= leadFreeHigh_ && s <= leadFreeHigh_ + 1) {
            // A scan for a loop's after-text looked at [low, high] too.
            if (s < leadFreeLow_) {
                const std::ptrdiff_t found = FindRegexNeedle(base_, s, leadFreeLow_ - 1, lead);
                if (found >= 0) return found;
            }
            if (leadFirst_ >= 0) return leadFirst_;
            s = leadFreeHigh_ + 1;
        }
        return FindRegexNeedle(base_, s, end_ - static_cast<std::ptrdiff_t>(lead.length), lead);
    }

    // Whether no start from s on can match: the after-text of the loop every
    // match passes is known to be absent from where such a match would reach
    // the loop to the end. A start that fails
    // this way leaves the groups as it found them (every failure back through a
    // capture group restores its span), so skipping it changes no result.
    bool NoMatchFrom(std::ptrdiff_t s) const {
        if (pattern_.requiredLoop == RegexPattern::kNone) return false;
        const std::ptrdiff_t reach = s + static_cast<std::ptrdiff_t>(pattern_.unitsBeforeRequiredLoop);
        return AfterAbsent(pattern_.loopSites[pattern_.requiredLoop], reach, end_);
    }

    // How many turns the loop's atom takes from offset p0.
    std::ptrdiff_t RunLength(const RegexLoopSite& site, std::ptrdiff_t p0) const {
        const RegexInstruction* code = pattern_.program.data;
        const RegexInstruction& atom = code[site.Atom()];
        if (atom.kind == RegexOp::AnyChar) return end_ - p0;
        const char16_t* at = base_ + p0;
        std::ptrdiff_t n = 0;
        if (atom.kind == RegexOp::Literal) {
            while (at[n] == atom.operand) ++n;
            return n;
        }
        const bool wantInside = atom.kind == RegexOp::InRanges;
        for (; at[n] != 0; ++n) {
            bool inside = false;
            for (std::uint32_t i = site.Atom() + 1; i + 1 < atom.operand; i += 2) {
                if (code[i].operand <= at[n] && at[n] <= code[i + 1].operand) {
                    inside = true;
                    break;
                }
            }
            if (inside != wantInside) break;
        }
        return n;
    }

    // Whether the loop's after-text is known to occur nowhere in [low, high].
    bool AfterAbsent(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) const {
        if (site.after.length == 0) return false;
        const std::ptrdiff_t fits = end_ - static_cast<std::ptrdiff_t>(site.after.length);
        if (high > fits) high = fits;
        if (high < low) return true;
        return afterSite_ == site.head && afterFreeLow_ <= low && high <= afterFreeHigh_;
    }

    // The last offset in [low, high] where the loop's after-text occurs, or -1.
    std::ptrdiff_t LastAfter(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) {
        const std::ptrdiff_t fits = end_ - static_cast<std::ptrdiff_t>(site.after.length);
        if (high > fits) high = fits;
        if (high < low) return -1;
        std::ptrdiff_t i = high;
        if (afterSite_ == site.head && afterFreeLow_ <= i && i <= afterFreeHigh_) i = afterFreeLow_ - 1;
        std::ptrdiff_t found = -1;
        if (i >= low) {
            // The same pass notes where the leading text occurs, when both are
            // looked for by the same unit; not needed when every match passes
            // a loop whose after-text tells the starts that cannot match.
            const RegexNeedle& lead = pattern_.lead;
            const RegexNeedle* other = pattern_.requiredLoop == RegexPattern::kNone ? &lead : nullptr;
            const RegexLastScan scan = ScanLastRegexNeedle(base_, low, i, site.after, other,
                                                           end_ - static_cast<std::ptrdiff_t>(lead.length));
            found = scan.last;
            if (scan.otherFrom <= scan.otherLast) {
                leadFreeLow_ = scan.otherFrom;
                leadFreeHigh_ = scan.otherFirst >= 0 ? scan.otherFirst - 1 : scan.otherLast;
                leadFirst_ = scan.otherFirst;
            }
        }
        NoteAfterAbsent(site, found >= 0 ? found + 1 : low, high);
        return found;
    }

private:
    // Records that the loop's after-text occurs nowhere in [low, high],
    // joined with what was known when the two meet.
    void NoteAfterAbsent(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) {
        if (high < low) return;
        if (afterSite_ == site.head && afterFreeLow_ <= high + 1 && low <= afterFreeHigh_ + 1) {
            if (low < afterFreeLow_) afterFreeLow_ = low;
            if (high > afterFreeHigh_) afterFreeHigh_ = high;
        } else {
            afterSite_ = site.head;
            afterFreeLow_ = low;
            afterFreeHigh_ = high;
        }
    }

    const RegexPattern& pattern_;
    const char16_t* base_;
    std::ptrdiff_t end_;  // the terminator's offset
    // No leading text starts in [leadFreeLow_, leadFreeHigh_]; leadFirst_, when
    // not -1, is an occurrence right after.
    std::ptrdiff_t leadFreeLow_ = 0;
    std::ptrdiff_t leadFreeHigh_ = -1;
    std::ptrdiff_t leadFirst_ = -1;
    std::uint32_t afterSite_ = RegexPattern::kNone;
    std::ptrdiff_t afterFreeLow_ = 0;
    std::ptrdiff_t afterFreeHigh_ = -1;
};

// The single-unit loop whose choice point is instruction a, or null.
const RegexLoopSite* RunFrameSite(const RegexPattern& pattern, std::uint32_t a) {
    const RegexInstruction* code = pattern.program.data;
    if (code[a].kind != RegexOp::PopPosition || code[a + 1].kind != RegexOp::PopSlot) return nullptr;
    const RegexLoopSite* site = pattern.LoopOfSlot(code[a + 1].operand);
    return site != nullptr && site->singleUnit && site->TurnChoice() == a ? site : nullptr;
}

// `length` is where the terminator is, and no unit before it is zero.
template <bool kShortcuts>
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
    const RegexNeedle& lead = pattern.lead;
    ShortcutState shortcuts(pattern, base, static_cast<std::ptrdiff_t>(length));
    RegexWord* slots = m.slots.data;
    RegexSpan* groups = m.groups.data;
    const char16_t* start = base;
    const char16_t* q = base;
    std::uint32_t a = 0;
    bool matched = false;

    // Starts at the next start where the leading text occurs, past instruction
    // 0 and the leading literals, which are known to pass there. False when no
    // start is left (the last one tried is the unit before the terminator) or
    // the bottom entry cannot be pushed.
    const auto enterAtLead = [&](std::ptrdiff_t from) -> bool {
        const std::ptrdiff_t s = shortcuts.NoMatchFrom(from) ? -1 : shortcuts.NextLeadStart(from);
        if (s < 0) {
            m.matchStart = base + length - 1;
            q = base + length;
            return false;
        }
        start = base + s;
        m.matchStart = start;
        q = start;
        if (!m.PushEntry(1)) return false;
        q = start + lead.length;
        a = static_cast<std::uint32_t>(2 + lead.length);
        return true;
    };
    if (kShortcuts && lead.length != 0 && length != 0 && !enterAtLead(0)) goto done;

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
            case RegexOp::PushSlot: {
                const RegexLoopSite* site = kShortcuts ? pattern.LoopOfSlot(operand) : nullptr;
                if (site == nullptr || !site->singleUnit) {
                    pushed = m.PushEntry(slots[operand]);
                    ++a;
                    break;
                }
                // All turns at once: turn t starts at p0 + t; the last one's
                // atom fails and its PopSlot leaves the slot at the start of
                // the turn before (a turn's tail leaves the slot at its start).
                const std::ptrdiff_t p0 = q - base;
                const RegexWord slotBefore = slots[operand];
                const std::ptrdiff_t turns = shortcuts.RunLength(*site, p0);
                a = site->Exit();
                // No turns: the one turn fails and undoes itself. Every turn
                // but the first known to fail on the after-text: only the
                // first is given back, with the slot as it was.
                if (turns == 0 || shortcuts.AfterAbsent(*site, p0 + 1, p0 + turns)) break;
                pushed = m.PushEntry(slotBefore) && m.PushEntry(FromPosition(q)) &&
                         m.PushEntry(static_cast<RegexWord>(turns - 1)) && m.PushEntry(site->TurnChoice());
                q += turns;
                slots[operand] = FromPosition(q - 1);
                break;
            }
            case RegexOp::PopSlot:
                slots[operand] = m.PopEntry();
                ++a;
                break;
            case RegexOp::PositionToSlot:
                if (!pattern.IsGreedyLoopTail(a)) slots[operand] = FromPosition(q);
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
                const size_t refLength = ReferenceLength(span);
                size_t i = 0;
                while (i < refLength && q[i] == span.start[i]) ++i;
                if (i == refLength) {
                    q += refLength;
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
                if (kShortcuts && lead.length != 0 && !enterAtLead(start - base)) goto done;
                if (kShortcuts && lead.length == 0 && shortcuts.NoMatchFrom(start - base)) {
                    // The starts left would each fail; the last one tried is
                    // the unit before the terminator.
                    m.matchStart = base + length - 1;
                    q = base + length;
                    goto done;
                }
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
        if (!fail) continue;

        a = static_cast<std::uint32_t>(m.PopEntry());
        if (!kShortcuts) continue;
        const RegexLoopSite* site = RunFrameSite(pattern, a);
        if (site == nullptr) continue;
        // Give back the highest turn held, or the highest one where the
        // after-text occurs; turn 0 always, so the marks after the loop run.
        const RunFrame frame = RunFrame::Below(m);
        const char16_t* p0 = ToPosition(frame.runStart);
        std::ptrdiff_t turn = static_cast<std::ptrdiff_t>(frame.highestTurn);
        if (turn >= 1 && site->after.length != 0) {
            const std::ptrdiff_t low = p0 - base;
            const std::ptrdiff_t found = shortcuts.LastAfter(*site, low + 1, low + turn);
            turn = found >= 0 ? found - low : 0;
        }
        q = p0 + turn;
        if (turn == 0) {
            slots[site->slot] = frame.slotBefore;
            m.depth -= RunFrame::kEntries;
        } else {
            slots[site->slot] = FromPosition(q - 1);
            m.stack.data[m.depth] = static_cast<RegexWord>(turn - 1);
            ++m.depth;  // the choice point is still in place above
        }
        a = site->Exit();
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

size_t TextLength(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // namespace

bool RegexPattern::Search(const char16_t* text, RegexMatch* match, const char16_t** next) const {
    if (text == nullptr || match == nullptr) return false;
    return Run<true>(*this, text, TextLength(text), match, next);
}

bool RegexPattern::Search(const char16_t* text, size_t length, RegexMatch* match,
                          const char16_t** next) const {
    return Run<true>(*this, text, length, match, next);
}

bool RegexPattern::SearchPlain(const char16_t* text, RegexMatch* match, const char16_t** next) const {
    if (text == nullptr || match == nullptr) return false;
    return Run<false>(*this, text, TextLength(text), match, next);
}
