#pragma once
// Where a script run failed and why, recorded on the side for tools; the run's
// result code is unaffected. Only the first failure of a run is kept.
#include <cstddef>

#include "platform/wide_string.h"

struct ScriptDiagnostics {
    bool recorded = false;
    std::size_t offset = 0;  // in the script text as given (before replacement)
    WideString reason;
};
