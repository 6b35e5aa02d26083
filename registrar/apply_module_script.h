#pragma once
// Registering and unregistering with the module's own registry script resource.
// Windows build only.
#include <windows.h>

#include "registrar/replacement_map.h"
#include "registrar/script_mode.h"
#include "registrar/shared_class_keys.h"

// Runs the "REGISTRY" resource `resourceId` of the module file `module` (the
// DLL's instance handle) in the given mode, with `Module` bound to its short path (single quotes doubled, since the
// script names it inside a quoted token), then the pairs of `extra` in order up
// to the first pair with an empty name (`extra` may be null). The result of the
// resource loading or of the script run (RunScriptResource). With
// SharedClassKeys::Keep the run deletes nothing in the part of
// HKEY_CLASSES_ROOT that both registry views share (shared_class_keys.h).
HRESULT ApplyModuleScript(HMODULE module, WORD resourceId, ScriptMode mode, const ReplacementPair* extra,
                          SharedClassKeys shared = SharedClassKeys::Delete);
