// The fast search: the plain machine of regex_search.cpp with three shortcuts
// that leave every result as the plain machine gives it.
// 1. Start positions: when the pattern begins with literal text, starts where
//    that text is absent fail on it without touching anything, so they are
//    skipped with a block scan (remembering what the scan saw).
// 2. A greedy loop over one single-character atom takes all its turns in one
//    step. Up to kRegexListedLoopTurns turns it writes the three stack entries
//    per turn the plain machine would; a longer run becomes one frame (the
//    loop's old slot, where the run began, the highest turn left, a mark).
// 3. Giving turns back: when every way on from the loop begins with literal
//    text, turns that end where that text is absent would fail on it at once;
//    they are dropped together, and the turn that is left runs as usual. What
//    a search learns about where that text is absent is kept for the later
//    starts of the same search, so a text whose every start opens the loop is
//    not scanned once per start.
// Literal runs are found by the C library's byte scan (memchr) on one unit of
// the run. The search with a length trusts it (no zero before it), so it needs
// no pass to find the text's end.
#include "regex/regex_pattern.h"
#include "regex/regex_loop_tail.h"
#include "regex/regex_text_scan.h"

namespace {

RegexWord FromPosition(const char16_t* position) { return reinterpret_cast<RegexWord>(position); }
const char16_t* ToPosition(RegexWord word) { return reinterpret_cast<const char16_t*>(word); }

size_t ReferenceLength(const RegexSpan& span) {
    if (span.start == nullptr || span.end == nullptr || span.end < span.start) return 0;
    return static_cast<size_t>(span.end - span.start);
}

constexpr std::size_t kMaxLoopSites = 8;
constexpr std::uint32_t kMaxDepth = 0x7FFFFFFEu;  // as RegexMatch::PushEntry

// A greedy loop as the compiler lays out "X*" and the loop of "X+", over an
// atom X that always consumes exactly one code unit:
//   g PushSlot k, g+1 PositionToSlot k, g+2 PushPosition, g+3 CallSub g+7,
//   g+4 PopPosition, g+5 PopSlot k, g+6 Jump exit, g+7 X,
//   h FailIfNoProgress k, h+1 PositionToSlot k, h+2 Jump g, exit = h+3.
struct LoopSite {
    std::uint32_t head = 0;
    std::uint32_t slot = 0;
    std::uint32_t atom = 0;
    std::uint32_t exit = 0;
    RegexNeedle after;  // literal text that every way on from exit begins with
};

// Literal text that the code from index a must match first. With marks
// skipped, group ends, starts, Nops and jumps before it are passed over: a
// turn given back runs them again, so a dropped turn loses nothing.
RegexNeedle NeedleAt(const RegexInstruction* code, size_t size, size_t a, bool skipMarks) {
    RegexNeedle needle;
    for (int steps = 0; skipMarks && steps < 32 && a < size; ++steps) {
        const RegexOp kind = code[a].kind;
        if (kind == RegexOp::Nop || kind == RegexOp::SetGroupStart || kind == RegexOp::SetGroupEnd) {
            ++a;
        } else if (kind == RegexOp::Jump) {
            a = code[a].operand;
        } else {
            break;
        }
    }
    while (a < size && code[a].kind == RegexOp::Literal && code[a].operand != 0 &&
           code[a].operand <= 0xFFFFu && needle.length < RegexNeedle::kMaxLength) {
        needle.units[needle.length++] = static_cast<char16_t>(code[a].operand);
        ++a;
    }
    ChooseRegexNeedleAnchor(needle);
    return needle;
}

bool Is(const RegexInstruction* code, size_t size, size_t i, RegexOp kind) {
    return i < size && code[i].kind == kind;
}

bool ReadLoopSite(const RegexInstruction* code, size_t size, std::uint32_t g, LoopSite& site) {
    if (!Is(code, size, g, RegexOp::PushSlot)) return false;
    const std::uint32_t k = code[g].operand;
    if (!Is(code, size, g + 1, RegexOp::PositionToSlot) || code[g + 1].operand != k) return false;
    if (!Is(code, size, g + 2, RegexOp::PushPosition)) return false;
    if (!Is(code, size, g + 3, RegexOp::CallSub) || code[g + 3].operand != g + 7) return false;
    if (!Is(code, size, g + 4, RegexOp::PopPosition)) return false;
    if (!Is(code, size, g + 5, RegexOp::PopSlot) || code[g + 5].operand != k) return false;
    if (!Is(code, size, g + 6, RegexOp::Jump)) return false;
    const std::uint32_t atom = g + 7;
    if (atom >= size) return false;
    size_t h;
    switch (code[atom].kind) {
        case RegexOp::AnyChar:
            h = atom + 1;
            break;
        case RegexOp::Literal:
            if (code[atom].operand == 0) return false;
            h = atom + 1;
            break;
        case RegexOp::InRanges:
        case RegexOp::NotInRanges:
            h = code[atom].operand;
            if (h <= atom || h > size || (h - atom - 1) % 2 != 0) return false;
            break;
        default:
            return false;
    }
    if (!Is(code, size, h, RegexOp::FailIfNoProgress) || code[h].operand != k) return false;
    if (!Is(code, size, h + 1, RegexOp::PositionToSlot) || code[h + 1].operand != k) return false;
    if (!Is(code, size, h + 2, RegexOp::Jump) || code[h + 2].operand != g) return false;
    if (code[g + 6].operand != h + 3) return false;
    site.head = g;
    site.slot = k;
    site.atom = atom;
    site.exit = static_cast<std::uint32_t>(h + 3);
    site.after = NeedleAt(code, size, h + 3, true);
    return true;
}

bool OccursAt(const char16_t* at, const RegexNeedle& needle) {
    for (std::size_t k = 0; k < needle.length; ++k) {
        if (at[k] != needle.units[k]) return false;  // the terminator mismatches too
    }
    return true;
}

// What one search knows about its text and its program.
class FastSearch {
public:
    FastSearch(const RegexInstruction* code, size_t size, const char16_t* base, std::ptrdiff_t end)
        : code_(code), size_(size), base_(base), end_(end) {
        // Frames are told from instruction indices by a mark of size + head.
        if (size_ < 0x7FFFFFFFu) {
            for (std::uint32_t g = 0; g < size_ && siteCount_ < kMaxLoopSites; ++g) {
                if (ReadLoopSite(code_, size_, g, sites_[siteCount_])) ++siteCount_;
            }
        }
        if (size_ > 2 && code_[0].kind == RegexOp::CallSub && code_[0].operand == 2 &&
            code_[1].kind == RegexOp::NextStart) {
            lead_ = NeedleAt(code_, size_, 2, false);
        }
    }

    // The literal text every match begins with (instructions 2 on), if any.
    const RegexNeedle& Lead() const { return lead_; }

    const LoopSite* SiteAt(std::uint32_t head) const {
        for (size_t i = 0; i < siteCount_; ++i) {
            if (sites_[i].head == head) return &sites_[i];
        }
        return nullptr;
    }

    // The first start at or after s where the leading text occurs, or -1.
    std::ptrdiff_t NextLeadStart(std::ptrdiff_t s) const {
        const std::ptrdiff_t fits = end_ - static_cast<std::ptrdiff_t>(lead_.length);
        if (leadFreeLow_ <= leadFreeHigh_ && s <= leadFreeHigh_ + 1) {
            // A scan for a loop's after-text looked at [low, high] too.
            if (s < leadFreeLow_) {
                const std::ptrdiff_t found = FindRegexNeedle(base_, s, leadFreeLow_ - 1, lead_);
                if (found >= 0) return found;
            }
            if (leadFirst_ >= 0) return leadFirst_;
            s = leadFreeHigh_ + 1;
        }
        return FindRegexNeedle(base_, s, fits, lead_);
    }

    // How many turns the loop's atom takes from offset p0.
    std::ptrdiff_t RunLength(const LoopSite& site, std::ptrdiff_t p0) const {
        const RegexInstruction& atom = code_[site.atom];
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
            for (std::uint32_t i = site.atom + 1; i + 1 < atom.operand; i += 2) {
                if (code_[i].operand <= at[n] && at[n] <= code_[i + 1].operand) {
                    inside = true;
                    break;
                }
            }
            if (inside != wantInside) break;
        }
        return n;
    }

    // Whether the loop's after-text is known to occur nowhere in [low, high].
    bool AfterAbsent(const LoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) const {
        if (site.after.length == 0) return false;
        const std::ptrdiff_t fits = end_ - static_cast<std::ptrdiff_t>(site.after.length);
        if (high > fits) high = fits;
        if (high < low) return true;
        return afterSite_ == site.head && afterFreeLow_ <= low && high <= afterFreeHigh_;
    }

    // The last offset in [low, high] where the loop's after-text occurs, or -1.
    std::ptrdiff_t LastAfter(const LoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) {
        const std::ptrdiff_t fits = end_ - static_cast<std::ptrdiff_t>(site.after.length);
        if (high > fits) high = fits;
        if (high < low) return -1;
        const bool known = afterSite_ == site.head;
        std::ptrdiff_t i = high;
        if (known && afterFreeLow_ <= i && i <= afterFreeHigh_) i = afterFreeLow_ - 1;
        const std::ptrdiff_t found = i < low ? -1 : FindLast(site.after, low, i);
        NoteAfterAbsent(site, found >= 0 ? found + 1 : low, high);
        return found;
    }

    // Records that the loop's after-text occurs nowhere in [low, high],
    // joined with what was known when the two meet.
    void NoteAfterAbsent(const LoopSite& site, std::ptrdiff_t low, std::ptrdiff_t high) {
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

private:
    // FindLastRegexNeedle, noting on the way where the leading text occurs
    // when both are looked for by the same unit.
    std::ptrdiff_t FindLast(const RegexNeedle& after, std::ptrdiff_t low, std::ptrdiff_t high) {
        if (lead_.length == 0 || lead_.units[lead_.anchor] != after.units[after.anchor] ||
            high - low < kRegexBackwardReach) {
            return FindLastRegexNeedle(base_, low, high, after);
        }
        const std::ptrdiff_t near = high - kRegexBackwardReach + 1;
        const std::ptrdiff_t nearFound = FindLastRegexNeedle(base_, near, high, after);
        if (nearFound >= 0) return nearFound;
        const RegexPairScan scan = ScanRegexNeedles(base_, low, near - 1, after, lead_,
                                                    end_ - static_cast<std::ptrdiff_t>(lead_.length));
        if (scan.otherFrom <= scan.otherLast) {
            leadFreeLow_ = scan.otherFrom;
            leadFreeHigh_ = scan.otherFirst >= 0 ? scan.otherFirst - 1 : scan.otherLast;
            leadFirst_ = scan.otherFirst;
        }
        return scan.last;
    }

    const RegexInstruction* code_;
    size_t size_;
    const char16_t* base_;
    std::ptrdiff_t end_;  // the terminator's offset
    LoopSite sites_[kMaxLoopSites];
    size_t siteCount_ = 0;
    RegexNeedle lead_;
    // No leading text starts in [leadFreeLow_, leadFreeHigh_]; leadFirst_, when
    // not -1, is an occurrence right after.
    std::ptrdiff_t leadFreeLow_ = 0;
    std::ptrdiff_t leadFreeHigh_ = -1;
    std::ptrdiff_t leadFirst_ = -1;
    std::uint32_t afterSite_ = 0xFFFFFFFFu;
    std::ptrdiff_t afterFreeLow_ = 0;
    std::ptrdiff_t afterFreeHigh_ = -1;
};

// RegexMatch::PushEntry and PopEntry, here where the compiler can inline them.
inline bool Push(RegexMatch& m, RegexWord word) {
    if (m.depth >= kMaxDepth) return false;
    const std::uint32_t entry = m.depth + 1;
    if (entry >= m.stack.size && !m.stack.SetSize(2 * static_cast<size_t>(entry) + 2)) return false;
    m.stack.data[entry] = word;
    m.depth = entry;
    return true;
}

inline RegexWord Pop(RegexMatch& m) {
    if (m.depth == 0) return 0;
    return m.stack.data[m.depth--];
}

// Room for the stack to hold `wanted` entries, grown step by step as the
// pushes of the plain machine would grow it.
bool ReserveEntries(RegexMatch& m, std::uint64_t wanted) {
    if (wanted >= kMaxDepth) return false;
    std::uint64_t depth = m.depth;
    for (;;) {
        const std::uint64_t entry = m.stack.size > depth ? m.stack.size : depth + 1;
        if (entry > wanted) return true;
        if (!m.stack.SetSize(static_cast<size_t>(2 * entry + 2))) return false;
        depth = entry;
    }
}

}  // namespace

bool RegexPattern::Search(const char16_t* text, RegexMatch* match, const char16_t** next) const {
    if (text == nullptr || match == nullptr) return false;
    size_t length = 0;
    while (text[length] != 0) ++length;
    return Search(text, length, match, next);
}

// `length` is where the terminator is, and no unit before it is zero.
bool RegexPattern::Search(const char16_t* text, size_t length, RegexMatch* match,
                          const char16_t** next) const {
    if (text == nullptr || match == nullptr) return false;
    if (next != nullptr) *next = nullptr;
    if (status != RegexStatus::Ok || program.size == 0) return false;

    GrowableArray<char16_t> folded;
    const char16_t* base = text;
    if (caseSensitive == 0) {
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
    FastSearch fast(code, size, base, static_cast<std::ptrdiff_t>(length));
    const RegexNeedle& lead = fast.Lead();
    RegexWord* slots = m.slots.data;
    RegexSpan* groups = m.groups.data;
    const char16_t* start = base;
    const char16_t* q = base;
    std::uint32_t a = 0;
    bool matched = false;

    if (lead.length != 0 && length != 0) {
        const std::ptrdiff_t first = fast.NextLeadStart(0);
        if (first < 0) {
            // Every start fails on the leading text; the last one tried is
            // the unit before the terminator.
            m.matchStart = base + length - 1;
            q = base + length;
            goto done;
        }
        start = base + first;
        goto leadFound;
    }

    for (;;) {
        if (false) {
        leadFound:
            // Instruction 0 and the leading literals, known to pass here.
            m.matchStart = start;
            if (!Push(m, 1)) {
                q = start;
                goto done;
            }
            q = start + lead.length;
            a = static_cast<std::uint32_t>(2 + lead.length);
        }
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
                pushed = Push(m, FromPosition(q));
                ++a;
                break;
            case RegexOp::PopPosition:
                q = ToPosition(Pop(m));
                ++a;
                break;
            case RegexOp::CallSub:
                pushed = Push(m, a + 1);
                a = operand;
                break;
            case RegexOp::Backtrack:
                fail = true;
                break;
            case RegexOp::PushSlot: {
                const LoopSite* site = fast.SiteAt(a);
                if (site == nullptr) {
                    pushed = Push(m, slots[operand]);
                    ++a;
                    break;
                }
                // All turns at once. Turn j starts at p0 + j and pushes the
                // slot as it was (the old value for turn 0, the start of turn
                // j - 1 after: a turn's tail leaves the slot at its start),
                // its start and the choice point head + 4.
                const std::ptrdiff_t p0 = q - base;
                const RegexWord oldSlot = slots[operand];
                const std::ptrdiff_t turns = fast.RunLength(*site, p0);
                a = site->exit;
                // No turns: the one turn fails and undoes itself. Every turn
                // but the first known to fail on the after-text: only the
                // first is given back, with the slot as it was.
                if (turns == 0 || fast.AfterAbsent(*site, p0 + 1, p0 + turns)) break;
                if (turns <= static_cast<std::ptrdiff_t>(kRegexListedLoopTurns)) {
                    const std::uint64_t wanted = m.depth + 3 * static_cast<std::uint64_t>(turns);
                    if (!ReserveEntries(m, wanted)) goto done;
                    RegexWord* entry = m.stack.data + m.depth;
                    for (std::ptrdiff_t j = 0; j < turns; ++j) {
                        entry[1] = j == 0 ? oldSlot : FromPosition(q + j - 1);
                        entry[2] = FromPosition(q + j);
                        entry[3] = site->head + 4;
                        entry += 3;
                    }
                    m.depth = static_cast<std::uint32_t>(wanted);
                } else {
                    pushed = Push(m, oldSlot) && Push(m, FromPosition(q)) &&
                             Push(m, static_cast<RegexWord>(turns - 1)) &&
                             Push(m, static_cast<RegexWord>(size + site->head));
                }
                q += turns;
                // The last turn's atom fails and its PopSlot leaves the slot
                // at the start of the turn before.
                slots[operand] = FromPosition(q - 1);
                break;
            }
            case RegexOp::PopSlot:
                slots[operand] = Pop(m);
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
                if (*start == 0) {
                    q = start;
                    goto done;
                }
                ++start;
                q = start;
                if (*q == 0) goto done;
                m.depth = 0;
                a = 0;
                if (lead.length != 0) {
                    const std::ptrdiff_t s = fast.NextLeadStart(start - base);
                    if (s < 0) {
                        m.matchStart = base + length - 1;
                        q = base + length;
                        goto done;
                    }
                    start = base + s;
                    goto leadFound;
                }
                break;
            case RegexOp::Accept:
                matched = true;
                goto done;
            case RegexOp::PushGroupSpan:
                pushed = Push(m, FromPosition(groups[operand].start)) &&
                         Push(m, FromPosition(groups[operand].end));
                ++a;
                break;
            case RegexOp::PopGroupSpan:
                groups[operand].end = ToPosition(Pop(m));
                groups[operand].start = ToPosition(Pop(m));
                ++a;
                break;
            default:
                goto done;
        }
        if (!pushed) goto done;
        if (!fail) continue;

        a = static_cast<std::uint32_t>(Pop(m));
        if (a >= size) {
            // A frame of a long run: give back its highest turn left, or the
            // highest one where the after-text occurs.
            const LoopSite* site = fast.SiteAt(static_cast<std::uint32_t>(a - size));
            if (site == nullptr) goto done;  // cannot happen: only sites push frames
            RegexWord* top = m.stack.data + m.depth;  // top[0] turns left - 1, top[-1] p0, top[-2] old slot
            const char16_t* p0 = ToPosition(top[-1]);
            std::ptrdiff_t turn = static_cast<std::ptrdiff_t>(top[0]);
            if (turn >= 1 && site->after.length != 0) {
                const std::ptrdiff_t low = p0 - base;
                const std::ptrdiff_t found = fast.LastAfter(*site, low + 1, low + turn);
                turn = found >= 0 ? found - low : 0;
            }
            q = p0 + turn;
            slots[site->slot] = turn >= 1 ? FromPosition(q - 1) : top[-2];
            if (turn == 0) {
                m.depth -= 3;
            } else {
                top[0] = static_cast<RegexWord>(turn - 1);
                ++m.depth;  // the mark is still in place above
            }
            a = site->exit;
        } else if (a >= 4 && code[a].kind == RegexOp::PopPosition) {
            // A listed turn of a loop: drop the turns below it that end where
            // the after-text is absent, while the entry below is the same
            // loop's choice point.
            const LoopSite* site = fast.SiteAt(a - 4);
            if (site != nullptr && site->after.length != 0) {
                RegexWord* stack = m.stack.data;
                std::uint32_t depth = m.depth;
                const char16_t* highest = ToPosition(stack[depth]);
                const char16_t* lowest = nullptr;  // the lowest turn start seen without the after-text
                while (depth >= 3 && stack[depth - 2] == a && !OccursAt(ToPosition(stack[depth]), site->after)) {
                    lowest = ToPosition(stack[depth]);
                    depth -= 3;
                }
                m.depth = depth;
                // Turns of one loop start one unit apart, so the starts passed
                // over are all the offsets from lowest to highest.
                if (lowest != nullptr) fast.NoteAfterAbsent(*site, lowest - base, highest - base);
            }
        }
    }

done:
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
