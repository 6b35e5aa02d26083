#include "regex/regex_pattern.h"

void RegexPattern::Clear() {
    (void)program.SetSize(0);  // freeing always succeeds
    groupCount = 0;
    slotCount = 0;
    status = RegexStatus::Ok;
    caseSensitive = 1;
    stoppedAt = 0;
}

std::uint32_t RegexPattern::Emit(RegexOp kind, std::uint32_t operand) {
    // After the first error nothing more is appended, so every index handed
    // out before it stays valid for patching.
    if (status != RegexStatus::Ok) return kNone;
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
        if (!folded.SetSize(length + 1)) return RegexStatus::OutOfMemory;
        for (size_t i = 0; i <= length; ++i) {
            const char16_t c = pattern[i];
            folded[i] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
        }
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
    if (status != RegexStatus::Ok) return status;

    program[0].operand = 2;
    Emit(RegexOp::Accept);
    return status;
}
