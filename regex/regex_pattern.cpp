#include "regex/regex_pattern.h"

#include "regex/regex_case_fold.h"

namespace {

// Literal text that the code from index a must match first. With marks
// skipped, group ends, starts, Nops and jumps before it are passed over: a
// loop's turn given back runs them again, so a turn dropped because the text
// is absent after it loses nothing.
RegexNeedle NeedleAt(const GrowableArray<RegexInstruction>& program, size_t a, bool skipMarks) {
    RegexNeedle needle;
    const size_t size = program.size;
    for (int steps = 0; skipMarks && steps < 32 && a < size; ++steps) {
        const RegexOp kind = program[a].kind;
        if (kind == RegexOp::Nop || kind == RegexOp::SetGroupStart || kind == RegexOp::SetGroupEnd) {
            ++a;
        } else if (kind == RegexOp::Jump) {
            a = program[a].operand;
        } else {
            break;
        }
    }
    while (a < size && program[a].kind == RegexOp::Literal && program[a].operand != 0 &&
           program[a].operand <= 0xFFFFu && needle.length < RegexNeedle::kMaxLength) {
        needle.units[needle.length++] = static_cast<char16_t>(program[a].operand);
        ++a;
    }
    ChooseRegexNeedleAnchor(needle);
    return needle;
}

}  // namespace

void RegexPattern::Clear() {
    (void)program.SetSize(0);  // freeing always succeeds
    groupCount = 0;
    slotCount = 0;
    status = RegexStatus::Ok;
    caseSensitive = 1;
    stoppedAt = 0;
    (void)loopSites.SetSize(0);
    (void)loopOfSlot.SetSize(0);
    lead = RegexNeedle();
    requiredLoop = kNone;
    unitsBeforeRequiredLoop = 0;
    emitted_ = 0;
}

std::uint32_t RegexPattern::Emit(RegexOp kind, std::uint32_t operand) {
    // After the first error nothing more is appended, so every index handed
    // out before it stays valid for patching.
    if (status != RegexStatus::Ok) return kNone;
    if (++emitted_ > kRegexMaxEmitted) {
        status = RegexStatus::ProgramTooLarge;
        return kNone;
    }
    const size_t index = program.size;
    if (index >= kNone || !program.SetSize(index + 1)) {
        status = RegexStatus::OutOfMemory;
        return kNone;
    }
    program[index] = RegexInstruction{kind, operand};
    return static_cast<std::uint32_t>(index);
}

std::uint32_t RegexPattern::EmitWithSlot(RegexOp kind) {
    const std::uint32_t index = Emit(kind, static_cast<std::uint32_t>(slotCount));
    if (index != kNone) ++slotCount;
    return index;
}

void RegexPattern::Shrink(size_t length) {
    // Throwing code away only lowers the size; the storage stays for the recompile.
    if (length < program.size) program.size = length;
    // A loop lies wholly before the cut or wholly after it, and those after it
    // were recorded last: a loop is recorded once its code is complete, and
    // one that is still open when the code at the cut begins contains the cut.
    while (loopSites.size != 0 && loopSites[loopSites.size - 1].head >= length) --loopSites.size;
}

void RegexPattern::AddLoopSite(std::uint32_t head, std::uint32_t tail) {
    if (status != RegexStatus::Ok) return;
    RegexLoopSite site;
    site.head = head;
    site.slot = program[head].operand;
    site.tail = tail;
    const RegexInstruction& atom = program[site.Atom()];
    switch (atom.kind) {
        case RegexOp::AnyChar: site.singleUnit = tail == site.Atom() + 1; break;
        case RegexOp::Literal: site.singleUnit = atom.operand != 0 && tail == site.Atom() + 1; break;
        case RegexOp::InRanges:
        case RegexOp::NotInRanges: site.singleUnit = atom.operand == tail; break;
        default: break;
    }
    if (!loopSites.SetSize(loopSites.size + 1)) {
        status = RegexStatus::OutOfMemory;
        return;
    }
    loopSites[loopSites.size - 1] = site;
}

// Once the program is complete: the loops in the order of their heads, the
// index by slot, and the literal texts the search's shortcuts look for.
bool RegexPattern::IndexLoopSites() {
    for (size_t i = 1; i < loopSites.size; ++i) {
        const RegexLoopSite site = loopSites[i];
        size_t j = i;
        for (; j > 0 && loopSites[j - 1].head > site.head; --j) loopSites[j] = loopSites[j - 1];
        loopSites[j] = site;
    }
    const size_t slots = slotCount > 0 ? static_cast<size_t>(slotCount) : 0;
    if (slots != 0 && !loopOfSlot.SetSize(slots)) return false;
    for (size_t k = 0; k < slots; ++k) loopOfSlot[k] = kNone;
    for (size_t i = 0; i < loopSites.size; ++i) {
        RegexLoopSite& site = loopSites[i];
        loopOfSlot[site.slot] = static_cast<std::uint32_t>(i);
        if (site.singleUnit) site.after = NeedleAt(program, site.Exit(), true);
    }
    if (program[1].kind == RegexOp::NextStart) {
        lead = NeedleAt(program, 2, false);
        FindRequiredLoop();
    }
    for (size_t i = 0; i < loopSites.size; ++i) ChooseRegexNeedlePartner(loopSites[i].after, lead);
    return true;
}

void RegexPattern::FindRequiredLoop() {
    // Each instruction is passed at most once: a path that comes back ends the walk.
    size_t a = 2 + lead.length;
    size_t consumed = lead.length;
    for (size_t steps = 0; steps < program.size && a < program.size; ++steps) {
        const RegexInstruction& instruction = program[a];
        switch (instruction.kind) {
            case RegexOp::Literal:
                if (instruction.operand == 0) return;
                ++consumed;
                ++a;
                break;
            case RegexOp::AnyChar:
                ++consumed;
                ++a;
                break;
            case RegexOp::InRanges:
            case RegexOp::NotInRanges:
                ++consumed;
                a = instruction.operand;
                break;
            case RegexOp::Nop:
            case RegexOp::SetGroupStart:
            case RegexOp::SetGroupEnd:
            case RegexOp::PushGroupSpan:
                ++a;
                break;
            case RegexOp::Jump:
                a = instruction.operand;
                break;
            case RegexOp::CallSub: {
                // A group's body: what the call leaves on the stack only fails.
                const RegexOp after = program[a + 1].kind;
                const bool failsOnly = after == RegexOp::Backtrack ||
                                       (after == RegexOp::PopGroupSpan && program[a + 2].kind == RegexOp::Backtrack);
                if (!failsOnly) return;
                a = instruction.operand;
                break;
            }
            case RegexOp::PushSlot: {
                const RegexLoopSite* site = LoopOfSlot(instruction.operand);
                if (site != nullptr && site->head == a && site->singleUnit && site->after.length != 0) {
                    requiredLoop = loopOfSlot[instruction.operand];
                    unitsBeforeRequiredLoop = consumed;
                }
                return;
            }
            default:
                return;
        }
    }
}

RegexStatus RegexPattern::Compile(const char16_t* pattern, std::int32_t caseSensitiveFlag) {
    if (pattern == nullptr) return RegexStatus::NullPattern;
    Clear();
    caseSensitive = caseSensitiveFlag;

    GrowableArray<char16_t> folded;
    const char16_t* source = pattern;
    if (caseSensitiveFlag == 0) {
        size_t length = 0;
        while (pattern[length] != 0) ++length;
        if (!FoldRegexText(pattern, length, folded)) return RegexStatus::OutOfMemory;
        source = folded.data;
    }

    nesting_ = 0;
    Emit(RegexOp::CallSub);
    const char16_t* position = source;
    if (*position == u'^') {
        // Only the very first character anchors; a '^' anywhere else is ordinary.
        Emit(RegexOp::GiveUp);
        ++position;
    } else {
        Emit(RegexOp::NextStart);
    }
    if (status != RegexStatus::Ok) return status;

    // A closing '}', ')' or ']' without its opener ends the top-level sequence
    // and the rest of the pattern is left uncompiled ("a)b" compiles as "a").
    Emptiness flags{true, true};
    CompileSequence(position, flags);
    stoppedAt = static_cast<size_t>(position - source);
    if (status == RegexStatus::Ok) {
        program[0].operand = 2;
        Emit(RegexOp::Accept);
    }
    if (status == RegexStatus::Ok && !IndexLoopSites()) status = RegexStatus::OutOfMemory;
    // The loops of a partial program are never read.
    if (status != RegexStatus::Ok) {
        (void)loopSites.SetSize(0);
        requiredLoop = kNone;
    }
    return status;
}
