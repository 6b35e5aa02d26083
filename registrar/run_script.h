#pragma once
// Running a whole registry script against a registry, in registration or
// removal mode.
#include "platform/hresult.h"
#include "platform/registry.h"
#include "registrar/replacement_map.h"
#include "registrar/script_diagnostics.h"
#include "registrar/script_mode.h"
#include "registrar/statement_observer.h"

// `text` is zero-terminated UTF-16. S_OK when every root block succeeded, else
// the first failure. At registration a failing root block is rolled back by a
// removal walk of the same block; earlier blocks stay registered. The map is
// left unchanged. `diagnostics`, when given, receives the failure's position
// in `text` and a reason in words, and the warnings (among them the value
// writes the registry refused, which change no result). `observer`, when
// given, is told of every key statement as the walk reads it, with its
// Delete, ForceRemove and NoRemove marks (marked_statements.h gathers them
// with their keys' paths).
[[nodiscard]] HResult RunScript(const char16_t* text, const ReplacementMap& map, ScriptMode mode,
                                platform::Registry& registry,
                                ScriptDiagnostics* diagnostics = nullptr,
                                StatementObserver* observer = nullptr);
