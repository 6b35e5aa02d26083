#pragma once
// The registry's name of a type library's platform, the last key of its file
// entry (TypeLib\\{LIBID}\\A.B\\LCID\\win32): one table for the module and the
// tool that writes the entries for the installer packages. Windows build only.
#include <windows.h>
#include <oaidl.h>

constexpr const wchar_t* TypeLibraryPlatformName(SYSKIND kind) {
    return kind == SYS_WIN64 ? L"win64" : kind == SYS_WIN32 ? L"win32" : kind == SYS_MAC ? L"mac" : L"win16";
}
