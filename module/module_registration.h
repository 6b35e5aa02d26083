#pragma once
// The work behind DllRegisterServer and DllUnregisterServer.
#include <windows.h>

// Runs every class's registration in table order, then registers the type
// library. The first class failure is returned at once (nothing after it is
// registered); otherwise the type library registration's result.
HRESULT RegisterModule();

// Removes every class's registration in table order, then the type library;
// both are always attempted, failures are ignored. Always S_OK.
HRESULT UnregisterModule();

// The work behind DllInstall. The command line "user" (in any case) registers
// (or removes) the same for the current user only: the same script and type
// library, with HKEY_CLASSES_ROOT standing for HKEY_CURRENT_USER\Software\Classes
// in this process while it runs (RegOverridePredefKey), and the type library
// registered per user. Any other command line, or none, is RegisterModule or
// UnregisterModule. Removal answers S_OK, unless the user's classes cannot be
// opened: then nothing is touched and that failure is returned.
HRESULT InstallModule(bool install, const wchar_t* commandLine);
