// The floor of any C++ in-process server built here, for the cold-start
// benchmark (cold_start.cpp): the module's exports, a class object and a button
// that answers SetSite by keeping the browser's window and QueryStatus with the
// toolbar button's answer, nothing else. Built by the same compiler with the
// same flags and static runtime as PelmoHelper.dll, its stack protector's
// guard seeded by the module's own stack_guard.cpp.
#include <windows.h>
#include <docobj.h>
#include <exdisp.h>
#include <ocidl.h>
#include <olectl.h>
#include <servprov.h>

#include <new>

#include "bench/windows/minimal_server_identity.h"

namespace {

// Serves one COM class from an in-process DLL and writes or removes its registry entry.
// DllGetClassObject hands out the static class object, whose CreateInstance makes a button; the
// host then calls SetSite on the button to pass its site and QueryStatus to ask for command state.
// Live buttons, references on the class object and LockServer calls all add to one count, and
// DllCanUnloadNow agrees to unloading only at zero. DllMain stores the module handle that
// registration later needs to find the DLL's own path.
HINSTANCE g_instance = nullptr;
volatile LONG g_lockCount = 0;

// CLSID_ToolbarExtButtons
constexpr GUID kToolbarExtButtons = {0x2CE4B5D8, 0xA28F, 0x11D2, {0x86, 0xC5, 0x00, 0xC0, 0x4F, 0x8E, 0xEA, 0x99}};

// Holds one module lock from constructor to destructor and one reference on its current site. It
// starts with a reference count of 0, so its creator must call AddRef before anything that could
// release it.
class MinimalButton final : public IObjectWithSite, public IOleCommandTarget {
public:
    MinimalButton() { InterlockedIncrement(&g_lockCount); }
    ~MinimalButton() {
        // The site goes first, while this button still counts as a module lock, because its
        // Release runs code outside the module.
        if (site_ != nullptr) site_->Release();
        InterlockedDecrement(&g_lockCount);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // Both bases derive from IUnknown, so a fixed choice of IObjectWithSite gives COM the
        // single identity pointer it requires for an object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IObjectWithSite)) {
            *out = static_cast<IObjectWithSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleCommandTarget)) {
            *out = static_cast<IOleCommandTarget*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // A plain increment is enough under the Apartment model written at registration, where COM
    // keeps calls to an object on one thread. The module count is shared by all objects and so
    // uses interlocked operations.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refCount_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied to a local because the member no longer exists after delete this.
        const LONG left = --refCount_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override {
        // Taking the new reference before dropping the old one keeps the site alive when the same
        // pointer is set again.
        if (site != nullptr) site->AddRef();
        if (site_ != nullptr) site_->Release();
        site_ = site;
        if (site == nullptr) {
            window_ = nullptr;
            return S_OK;
        }
        IServiceProvider* provider = nullptr;
        if (SUCCEEDED(site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) {
            IWebBrowser2* browser = nullptr;
            // The result is not checked; the pointer, null beforehand, decides whether there is a
            // browser. Siting succeeds either way.
            provider->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
            if (browser != nullptr) {
                // A window already found is kept when one site replaces another; only SetSite with
                // null clears it.
                if (window_ == nullptr) browser->get_HWND(reinterpret_cast<SHANDLE_PTR*>(&window_));
                browser->Release();
            }
            provider->Release();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return site_ != nullptr ? site_->QueryInterface(iid, out) : E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT*) override {
        if (group == nullptr || !IsEqualGUID(*group, kToolbarExtButtons)) return OLECMDERR_E_UNKNOWNGROUP;
        // The same state is given for each entry, whatever its command ID.
        for (ULONG i = 0; i < count; ++i) commands[i].cmdf = OLECMDF_SUPPORTED | OLECMDF_ENABLED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) override {
        return OLECMDERR_E_NOTSUPPORTED;
    }

private:
    LONG refCount_ = 0;
    IUnknown* site_ = nullptr;
    HWND window_ = nullptr;
};

class MinimalClassObject final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The one class object is static: its references count as module locks.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_lockCount)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_lockCount)); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        MinimalButton* button = new (std::nothrow) MinimalButton;
        if (button == nullptr) return E_OUTOFMEMORY;
        // The count goes to 1 here, to 2 if the query succeeds, and back to 1 for the caller. If
        // the query fails, it goes from 1 to 0 and the Release below deletes the button.
        button->AddRef();
        const HRESULT result = button->QueryInterface(iid, out);
        button->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            InterlockedIncrement(&g_lockCount);
        } else {
            InterlockedDecrement(&g_lockCount);
        }
        return S_OK;
    }
};

MinimalClassObject g_classObject;

constexpr wchar_t kClassKey[] = L"CLSID\\" MINIMAL_SERVER_CLSID_TEXT;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return g_lockCount == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, kMinimalServerClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    // Success adds a reference and therefore a module lock, which lasts until the caller releases
    // the class object.
    return g_classObject.QueryInterface(iid, out);
}

// The class key with its InprocServer32 (Apartment), in the machine's classes.
// The server is named by its short path, as the module registers itself, so
// COM resolves the same form of path for both.
extern "C" HRESULT WINAPI DllRegisterServer() {
    wchar_t longPath[MAX_PATH];
    wchar_t path[MAX_PATH];
    const DWORD longLength = GetModuleFileNameW(g_instance, longPath, MAX_PATH);
    // A return equal to the buffer size means the path was truncated; 0 means the call failed.
    if (longLength == 0 || longLength == MAX_PATH) return E_FAIL;
    const DWORD length = GetShortPathNameW(longPath, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    HKEY server = nullptr;
    wchar_t name[80];
    // The class key is 44 characters and the suffix 15, so with the terminator 60 of the 80 are
    // used.
    lstrcpyW(name, kClassKey);
    lstrcatW(name, L"\\InprocServer32");
    // Missing parent keys are created too, so the class key needs no call of its own.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &server, nullptr) !=
        ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
    const wchar_t apartment[] = L"Apartment";
    // Sizes are in bytes and include the terminator: "Apartment" takes 10 characters, 20 bytes.
    // The threading model is written only if the path was.
    const bool written =
        RegSetValueExW(server, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), (length + 1) * sizeof(wchar_t)) ==
            ERROR_SUCCESS &&
        RegSetValueExW(server, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(apartment),
                       sizeof apartment) == ERROR_SUCCESS;
    RegCloseKey(server);
    return written ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    // Subkeys must go first, since RegDeleteKeyW refuses a key that has any. Both results are
    // ignored, so removing an absent class also returns S_OK.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kClassKey);
    return S_OK;
}

extern "C" HRESULT WINAPI DllInstall(BOOL install, LPCWSTR) {
    return install ? DllRegisterServer() : DllUnregisterServer();
}
