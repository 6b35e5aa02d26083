#pragma once
// The module's type library: loaded from the module's TYPELIB resource (or a
// .tlb file beside the module), registered and unregistered with the platform.
#include <windows.h>
#include <oaidl.h>

#include "module/registration_scope.h"
#include "registrar/shared_class_keys.h"

// Loads the type library of the module file named by the module's instance,
// with `suffix` (may be null) appended to the file name. When that fails, the
// text from the path's last "." on (or its end, when it has none; directory
// names count too) is replaced by ".tlb" and that file is tried. On success
// `path` is the path that loaded (free it with SysFreeString) and `typeLib`
// holds one reference; on failure both are null and the second load's failure
// is returned. A suffix that does not fit beside the path gives E_INVALIDARG.
HRESULT LoadModuleTypeLibrary(const wchar_t* suffix, BSTR* path, ITypeLib** typeLib);

// Registers the module's type library under the path it loaded from, with the
// directory part of that path (separator included) as the help directory.
// The load's failure, or RegisterTypeLib's result unchanged. For the user
// "RegisterTypeLibForUser" is used where "oleaut32.dll" has it (looked up at
// run time), else RegisterTypeLib, which the caller then points at the user's
// classes; the machine's classes are left as they were (see below).
HRESULT RegisterModuleTypeLibrary(RegistrationScope scope = RegistrationScope::Machine);

// Unregisters the module's type library through "UnRegisterTypeLib" (for the
// user: "UnRegisterTypeLibForUser" where present, else the same), looked up at
// run time in "oleaut32.dll", so the module loads where that export is missing.
// With SharedClassKeys::Keep (the other bitness's build is still registered)
// the platform is not asked: it would take the library's interface keys from
// both views, which the other build's registration wrote too and still needs;
// only this build's file entry (TypeLib\{LIBID}\<version>\<lcid>\win32|win64)
// goes, so the library's name, FLAGS, HELPDIR and the other file entry stay.
// Only the load's result is reported; everything after it ends quietly.
//
// For the user, the platform's registration and removal may reach the
// machine's classes too (through a view flag on HKEY_CLASSES_ROOT), so the
// machine's keys of the library and its interfaces, in both views, are put
// back as they were before the call. When they cannot all be saved (a read
// fails), the platform is not asked: the registration returns the read's
// failure (HRESULT_FROM_WIN32, E_OUTOFMEMORY) and the removal leaves the
// library registered, so nothing is written back from a partial copy.
HRESULT UnregisterModuleTypeLibrary(RegistrationScope scope = RegistrationScope::Machine,
                                    SharedClassKeys shared = SharedClassKeys::Delete);

// The path helpers, in place on a zero-terminated path.
// Overwrites the path from its last "." (or appends at its end) with ".tlb";
// the buffer needs room for four more characters.
void ReplaceWithTypeLibraryExtension(wchar_t* path) noexcept;
// The length of the path's directory part: up to and including its last "\",
// "/" or ":"; 0 when it has none.
size_t HelpDirectoryLength(const wchar_t* path) noexcept;
