#pragma once
// What a walk tells a tool about the marked key statements it reads, beside
// its result: the mark, the key it names and where the mark stands. The walk
// reads each statement once per mode (a roll-back reads its block again).
#include <cstddef>

#include "platform/registry.h"

enum class StatementMark { Delete, ForceRemove, NoRemove };

struct MarkedStatement {
    StatementMark mark;
    platform::RegistryKey root;  // the root block's predefined key
    const char16_t* path;        // below the root, the names as the script gives them, joined by '\'
    std::size_t offset;          // the keyword's place in the script text as given
    bool protectedKey;           // CLSID or TypeLib: ForceRemove and Delete never delete it
};

class StatementObserver {
public:
    virtual void OnMarkedStatement(const MarkedStatement& statement) = 0;

protected:
    ~StatementObserver() = default;
};
