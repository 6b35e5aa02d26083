#pragma once
// The module's type library: loaded from the module's TYPELIB resource (or a
// .tlb file beside the module). Registering and unregistering it is the
// registration's (shared_key_rule.h, registration_system_win32.cpp).
#include <windows.h>
#include <oaidl.h>

// Loads the type library of the module file named by the module's instance,
// with `suffix` (may be null) appended to the file name. When that fails, the
// text from the path's last "." on (or its end, when it has none; directory
// names count too) is replaced by ".tlb" and that file is tried. On success
// `path` is the path that loaded (free it with SysFreeString) and `typeLib`
// holds one reference; on failure both are null and the second load's failure
// is returned. A suffix that does not fit beside the path gives E_INVALIDARG.
HRESULT LoadModuleTypeLibrary(const wchar_t* suffix, BSTR* path, ITypeLib** typeLib);

// The path helpers, in place on a zero-terminated path.
// Overwrites the path from its last "." (or appends at its end) with ".tlb";
// the buffer needs room for four more characters.
void ReplaceWithTypeLibraryExtension(wchar_t* path) noexcept;
// The length of the path's directory part: up to and including its last "\",
// "/" or ":"; 0 when it has none.
size_t HelpDirectoryLength(const wchar_t* path) noexcept;

// Room for a full module path plus a suffix or the ".tlb" extension.
constexpr DWORD kTypeLibraryPathRoom = MAX_PATH + 10;
