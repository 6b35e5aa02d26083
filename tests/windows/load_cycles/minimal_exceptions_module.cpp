// The smallest in-process server with one trait more: C++ exceptions, so the
// static runtime's unwinder (and what it brings) comes in as it does for the
// product. Beside minimal_module.dll it tells what a load and unload leave
// because of that trait alone.
#include <windows.h>

#include <stdexcept>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
extern "C" HRESULT WINAPI DllCanUnloadNow() { return S_OK; }
extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** out) {
    try {
        if (out == nullptr) throw std::invalid_argument("no output");
        *out = nullptr;
    } catch (...) {
        return E_POINTER;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
