#pragma once
// Where a script run failed and why, recorded on the side for tools; the run's
// result code is unaffected. Only the first failure of a run is kept.
#include <cstddef>
#include <vector>

#include "platform/wide_string.h"

// Something the run accepted but that is likely not what the author meant (a
// key named "{", a number that does not convert). Positions as for failures.
struct ScriptWarning {
    std::size_t offset = 0;
    WideString reason;
};

struct ScriptDiagnostics {
    bool recorded = false;
    std::size_t offset = 0;  // in the script text as given (before replacement)
    WideString reason;
    std::vector<ScriptWarning> warnings;  // in the order met
};
