#pragma once
// What a walk tells a tool about the key statements it reads, beside its
// result: each key's name and nesting level, with the marks in front of it and
// where they stand. The walk reads each statement once per mode (a roll-back
// reads its block again). Nothing is kept or allocated for it.
#include <cstddef>

#include "platform/registry.h"

constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

struct KeyStatement {
    platform::RegistryKey root;  // the root block's predefined key
    std::size_t depth;           // 1 for a key of the root block, 2 for a key in its block...
    const char16_t* name;        // as the script gives it
    // Each mark's keyword as its place in the script text as given, or kNoMark.
    std::size_t deleteAt;
    std::size_t forceRemoveAt;
    std::size_t noRemoveAt;
    bool protectedKey;  // CLSID or TypeLib: ForceRemove and Delete never delete it
};

class StatementObserver {
public:
    virtual void OnKeyStatement(const KeyStatement& statement) = 0;

protected:
    ~StatementObserver() = default;
};
