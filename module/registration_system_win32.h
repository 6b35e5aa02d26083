#pragma once
// The module's registration on the system it runs on: what the exports
// DllRegisterServer, DllUnregisterServer and DllInstall call
// (module_registration.h over the Win32 RegistrationSystem).
#include <windows.h>

enum class ModuleRegistration { Register, Unregister, Install, Uninstall };

// One run of the registration. For Install and Uninstall the command line
// "user" (in any case) registers or removes for the current user only; any
// other, or none, is Register or Unregister.
HRESULT RunModuleRegistration(ModuleRegistration work, const wchar_t* commandLine);

inline HRESULT RegisterModule() { return RunModuleRegistration(ModuleRegistration::Register, nullptr); }
inline HRESULT UnregisterModule() { return RunModuleRegistration(ModuleRegistration::Unregister, nullptr); }
inline HRESULT InstallModule(bool install, const wchar_t* commandLine) {
    return RunModuleRegistration(install ? ModuleRegistration::Install : ModuleRegistration::Uninstall, commandLine);
}
