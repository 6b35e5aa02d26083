#pragma once
// The replacement pass: %NAME% references are replaced by their values before
// any token is read, inside and outside quotes alike; %% stands for one %.
#include "platform/hresult.h"
#include "platform/wide_string.h"
#include "registrar/replacement_map.h"
#include "registrar/script_diagnostics.h"
#include "registrar/script_failure.h"

// A reference name holds at most 31 units.
constexpr std::size_t kMaxReferenceNameUnits = 31;

// S_OK with the expanded text in `expanded`; DISP_E_EXCEPTION for an unclosed
// reference or a name the map does not hold, E_FAIL for a name over 31 units,
// E_OUTOFMEMORY when the text does not fit. On failure `expanded` is empty.
// `segments`, when given, receives where each stretch of the expanded text came
// from; `diagnostics` the failure's position and reason.
[[nodiscard]] HResult ExpandReplacements(const char16_t* text, const ReplacementMap& map,
                                         WideString& expanded, ExpansionMap* segments = nullptr,
                                         ScriptDiagnostics* diagnostics = nullptr);
