#pragma once
// The working storage and the result of one search: the backtracking stack,
// the slots the program uses, and the span of every capture group. Each search
// replaces its contents; one RegexMatch serves one search at a time.
#include <cstddef>
#include <cstdint>

#include "regex/growable_array.h"
#include "regex/regex_span.h"

// A stack entry or slot: a text position, an instruction index or a stack depth;
// the instruction that reads it back knows which.
using RegexWord = std::uintptr_t;

class RegexMatch {
public:
    std::uint32_t groupCount = 0;           // entries in groups
    const char16_t* matchStart = nullptr;   // where the match begins, in the caller's text
    const char16_t* matchEnd = nullptr;     // one past its end; after a failed search, where it stopped
    GrowableArray<RegexWord> slots;         // one word per slot of the program
    GrowableArray<RegexSpan> groups;        // one span per capture group
    GrowableArray<RegexWord> stack;         // entry 0 is never used; 1..depth are in use
    std::uint32_t depth = 0;                // entries on the stack

    // The stack starts with room for initialStackEntries entries (the language
    // detection uses 256); it doubles as it fills.
    explicit RegexMatch(size_t initialStackEntries);
    RegexMatch(const RegexMatch&) = delete;
    RegexMatch& operator=(const RegexMatch&) = delete;

    // Empties the stack and sizes slots and groups with every word and position
    // zero (unset). False when an array cannot be allocated.
    [[nodiscard]] bool Prepare(std::int32_t slotCount, std::uint32_t groupCount);

    // False when the stack cannot grow; the stack is then unchanged. Inline:
    // the search pushes and pops at nearly every instruction.
    [[nodiscard]] bool PushEntry(RegexWord word) {
        // The new size 2 * depth + 2 must stay countable in 32 bits.
        if (depth >= kMaxDepth) return false;
        const std::uint32_t entry = depth + 1;
        if (entry >= stack.size && !stack.SetSize(2 * static_cast<size_t>(entry) + 2)) return false;
        stack.data[entry] = word;
        depth = entry;
        return true;
    }
    // 0 when the stack is empty.
    RegexWord PopEntry() { return depth == 0 ? 0 : stack.data[depth--]; }

    static constexpr std::uint32_t kMaxDepth = 0x7FFFFFFEu;

    std::uint32_t GroupCount() const { return groupCount; }
    // The span of group n, n below GroupCount(); read it only after a search that matched.
    RegexSpan Group(std::uint32_t n) const { return groups[n]; }
};
