#include "regex/regex_shortcuts.h"

bool RegexShortcuts::EnterAtLead(RegexCursor& c) {
    const std::ptrdiff_t from = c.start - base_;
    const std::ptrdiff_t s = NoMatchFrom(from) ? -1 : NextLeadStart(from);
    if (s < 0) {
        NoStartLeft(c);
        return false;
    }
    c.start = base_ + s;
    m_.matchStart = c.start;
    c.q = c.start;
    if (!m_.PushEntry(1)) return false;
    c.q = c.start + pattern_.lead.length;
    c.a = static_cast<std::uint32_t>(2 + pattern_.lead.length);
    return true;
}

void RegexShortcuts::NoStartLeft(RegexCursor& c) {
    // The starts left would each fail; the last one tried is the unit before
    // the terminator.
    m_.matchStart = base_ + end_ - 1;
    c.q = base_ + end_;
}

// The single-unit loop whose choice point is instruction a, or null.
const RegexLoopSite* RegexShortcuts::RunFrameSite(std::uint32_t a) const {
    const RegexInstruction* code = pattern_.program.data;
    if (code[a].kind != RegexOp::PopPosition || code[a + 1].kind != RegexOp::PopSlot) return nullptr;
    const RegexLoopSite* site = pattern_.LoopOfSlot(code[a + 1].operand);
    return site != nullptr && site->singleUnit && site->TurnChoice() == a ? site : nullptr;
}

void RegexShortcuts::GiveBackTurns(RegexCursor& c, const RegexLoopSite& site) {
    // The frame whose choice point has just been popped: entries depth-2 to depth.
    const RegexWord* top = m_.stack.data + m_.depth;
    const RunFrame frame{top[-2], top[-1], top[0]};
    const char16_t* p0 = RegexPositionOf(frame.runStart);
    std::ptrdiff_t turn = static_cast<std::ptrdiff_t>(frame.highestTurn);
    if (turn >= 1 && site.after.length != 0) {
        const std::ptrdiff_t low = p0 - base_;
        const std::ptrdiff_t found = LastAfter(site, low + 1, low + turn);
        turn = found >= 0 ? found - low : 0;
    }
    c.q = p0 + turn;
    if (turn == 0) {
        m_.slots.data[site.slot] = frame.slotBefore;
        m_.depth -= RunFrame::kEntries;
    } else {
        m_.slots.data[site.slot] = RegexWordOf(c.q - 1);
        m_.stack.data[m_.depth] = static_cast<RegexWord>(turn - 1);
        ++m_.depth;  // the choice point is still in place above
    }
    c.a = site.Exit();
}

std::ptrdiff_t RegexShortcuts::NextLeadStart(std::ptrdiff_t s) const {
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

// The after-text of the loop every match passes is known to be absent from
// where such a match would reach the loop to the end. A start that fails this
// way leaves the groups as it found them (every failure back through a capture
// group restores its span), so skipping it changes no result.
bool RegexShortcuts::NoMatchFrom(std::ptrdiff_t s) const {
    if (pattern_.requiredLoop == RegexPattern::kNone) return false;
    const std::ptrdiff_t reach = s + static_cast<std::ptrdiff_t>(pattern_.unitsBeforeRequiredLoop);
    return AfterAbsent(pattern_.loopSites[pattern_.requiredLoop], reach, end_);
}

std::ptrdiff_t RegexShortcuts::RunLength(const RegexLoopSite& site, std::ptrdiff_t p0) const {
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
    while (at[n] != 0 && RegexUnitInRanges(code, site.Atom(), at[n]) == wantInside) ++n;
    return n;
}

bool RegexShortcuts::AfterAbsent(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) const {
    if (site.after.length == 0) return false;
    const std::ptrdiff_t fits = end_ - static_cast<std::ptrdiff_t>(site.after.length);
    if (high > fits) high = fits;
    if (high < low) return true;
    return afterSite_ == site.head && afterFreeLow_ <= low && high <= afterFreeHigh_;
}

std::ptrdiff_t RegexShortcuts::LastAfter(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) {
    const std::ptrdiff_t fits = end_ - static_cast<std::ptrdiff_t>(site.after.length);
    if (high > fits) high = fits;
    if (high < low) return -1;
    std::ptrdiff_t i = high;
    if (afterSite_ == site.head && afterFreeLow_ <= i && i <= afterFreeHigh_) i = afterFreeLow_ - 1;
    std::ptrdiff_t found = -1;
    if (i >= low) {
        // The same pass notes where the leading text occurs, when both are
        // looked for by the same unit; not needed when every match passes a
        // loop whose after-text tells the starts that cannot match.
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

// Joined with what was known when the two meet.
void RegexShortcuts::NoteAfterAbsent(const RegexLoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) {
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
