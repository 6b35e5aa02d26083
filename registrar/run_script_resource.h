#pragma once
// Running a registry script that another module file carries as a resource.
// Windows build only.
#include <windows.h>

#include "registrar/replacement_map.h"
#include "registrar/script_mode.h"
#include "registrar/shared_class_keys.h"

// Maps `moduleFile` as a data file (whatever else has it loaded), takes the
// resource `resourceId` of type `resourceType` as 8-bit text in the ANSI code
// page (up to its size or its first zero byte), widens it and runs it against
// the system registry in the given mode with `map`.
// HRESULT_FROM_WIN32 of the last error when the file cannot be mapped or the
// resource cannot be found, loaded, locked or sized, or its text cannot be
// widened (E_FAIL when no last error says why; the registry is then not touched);
// otherwise the script run's result. A registration in which the registry
// refused a value is taken back by a removal run and answers the refusal
// (HRESULT_FROM_WIN32): a class registered without, say, its server's path
// must not count as registered. With SharedClassKeys::Keep the run
// deletes nothing in the shared part of HKEY_CLASSES_ROOT (shared_class_keys.h).
HRESULT RunScriptResource(const wchar_t* moduleFile, WORD resourceId, const wchar_t* resourceType,
                          ScriptMode mode, const ReplacementMap& map,
                          SharedClassKeys shared = SharedClassKeys::Delete);
