#include <windows.h>

#include "module/find_class_object.h"
#include "module/registration_system_win32.h"
#include "module/module_state.h"
#include "platform/com_boundary.h"
#include "platform/host_is_explorer.h"
#include "platform/module_lock.h"

namespace __gnu_cxx {
// The C++ runtime's: frees the reserve it keeps for exceptions thrown when
// memory is short (allocated as the module starts, never freed otherwise).
void __freeres();
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_hostIsExplorer = HostIsExplorer();
        InitModule(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        TermModule();
        // Unloaded by FreeLibrary (at process exit the memory goes anyway): each
        // load and unload would otherwise leave the reserve behind in the host.
        if (reserved == nullptr) __gnu_cxx::__freeres();
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    // The class table's own references take no module lock, so a cached class object alone does
    // not keep the DLL loaded.
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return CallGuarded([&] { return FindClassObject(clsid, iid, out); });
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    return CallGuarded([] { return RegisterModule(); });
}

extern "C" HRESULT WINAPI DllInstall(BOOL install, LPCWSTR commandLine) {
    return CallGuarded([&] { return InstallModule(install != FALSE, commandLine); });
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    // Unregistration always succeeds, even should something inside throw.
    (void)CallGuarded([] { return UnregisterModule(); });
    return S_OK;
}
