#pragma once
// The work behind DllRegisterServer and DllUnregisterServer.
#include <windows.h>

// Runs every class's registration in table order, then registers the type
// library. The first class failure is returned at once (nothing after it is
// registered); otherwise the type library registration's result.
HRESULT RegisterModule();

// Removes every class's registration in table order, then the type library;
// both are always attempted, failures are ignored. Always S_OK. While the
// other bitness's build still serves a class of the module (the other
// registry view names another file), what both builds share stays for it.
HRESULT UnregisterModule();

// The work behind DllInstall. The command line "user" (in any case) registers
// (or removes) the same for the current user only: the same script and type
// library, with HKEY_CLASSES_ROOT standing for HKEY_CURRENT_USER\Software\Classes
// in this process while it runs (RegOverridePredefKey), and the type library
// registered per user. Whether the other bitness's build still needs the
// shared keys is asked of the user's classes, never of the machine's; the
// machine's classes stay as they were (type_library.h), and removal deletes
// the user's CLSID, Interface and TypeLib keys once they are left empty, so
// the user's classes are as before the registration. Any other command line,
// or none, is RegisterModule or UnregisterModule. Removal answers S_OK, unless
// the user's classes cannot be opened: then nothing is touched and that
// failure is returned.
HRESULT InstallModule(bool install, const wchar_t* commandLine);
