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
