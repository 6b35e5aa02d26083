#include "regex/regex_match.h"

RegexMatch::RegexMatch(size_t initialStackEntries) {
    // Without the room asked for, the stack still grows on its first push.
    (void)stack.SetSize(initialStackEntries);
}

bool RegexMatch::Prepare(std::int32_t slotCount, std::uint32_t groupCount) {
    depth = 0;
    const size_t slotsWanted = slotCount > 0 ? static_cast<size_t>(slotCount) : 0;
    if (!slots.SetSize(slotsWanted) || !groups.SetSize(groupCount)) {
        return false;
    }
    for (size_t i = 0; i < slots.size; ++i) slots[i] = 0;
    for (size_t i = 0; i < groups.size; ++i) groups[i] = RegexSpan{};
    this->groupCount = groupCount;
    return true;
}
