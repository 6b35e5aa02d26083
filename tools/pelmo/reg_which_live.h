#pragma once
// The live registry for `pelmo reg which` without files: pelmo.exe reads the
// registry of the machine it runs on; the host build has none.
#include "platform/registry_model_rows.h"
#include "platform/wide_string.h"

bool HasLiveRegistry();

// The same lookup as platform::FindInprocServer, against the system's own
// HKEY_CLASSES_ROOT (Windows merges the user's classes in) with the view flag
// of `clientBits`.
platform::ComServerLookup FindLiveInprocServer(const WideString& name, unsigned clientBits);
