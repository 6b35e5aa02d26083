/*
 * Gives code that expects to be hosted by a browser just enough COM to find the browser's window.
 * A client holding the site queries it for IServiceProvider, calls QueryService for the browser,
 * and is handed on to the browser's own QueryInterface; get_HWND on the result then yields the
 * window. Public fields on both objects let the owner choose failures beforehand and read the
 * counts afterwards. The site keeps a plain pointer to the browser, so the browser has to stay
 * alive as long as the site can be queried.
 */
#pragma once
// The browser's side of a toolbar button, as small as a button needs: a site
// that offers the browser as a service (SID_SWebBrowserApp) and a browser whose
// only working property is its window handle. Used by the demonstration host and
// by the Windows tests. The objects live on their owner's stack or in its fields:
// they count references (so tests can check them) but never delete themselves.
#include <windows.h>
#include <exdisp.h>
#include <servprov.h>

// IWebBrowser2 derives in a single line from IWebBrowserApp, IWebBrowser, IDispatch and IUnknown,
// so one pointer serves all five interfaces. Their methods are pure virtual, which is why even the
// unused ones need a body here: without it the class could not be instantiated.
class StandInBrowser : public IWebBrowser2 {
public:
    explicit StandInBrowser(HWND window = nullptr) : window(window) {}
    virtual ~StandInBrowser() = default;

    // Not owned: nothing here creates or destroys the window. With the default null, get_HWND
    // still succeeds and hands out a zero handle.
    HWND window;
    HRESULT hwndResult = S_OK;  // what get_HWND answers
    // Starts at 0, not at the 1 usual for heap objects, because the owner holds no counted
    // reference. After a client has released all it took, the count is back at 0.
    LONG refCount = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IWebBrowser) ||
            IsEqualIID(iid, IID_IWebBrowserApp) || IsEqualIID(iid, IID_IWebBrowser2)) {
            *out = static_cast<IWebBrowser2*>(this);
            // The reference belongs to the caller, who must Release it; a failed query takes none.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refCount)); }
    // Reaching zero triggers nothing. One Release too many leaves refCount at -1, returned as
    // 4294967295, so the imbalance stays visible in the field.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refCount)); }

    HRESULT STDMETHODCALLTYPE get_HWND(SHANDLE_PTR* out) override {
        if (out == nullptr) return E_POINTER;
        // On failure the output is left as the caller had it, so the handle may be used only after
        // checking the result.
        if (FAILED(hwndResult)) return hwndResult;
        *out = reinterpret_cast<SHANDLE_PTR>(window);
        // Returns the field instead of S_OK so that another success code, such as S_FALSE, reaches
        // the caller together with the handle.
        return hwndResult;
    }

    // IDispatch: no automation.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Since no name resolves to a DISPID and Invoke is refused too, the window handle can be
    // reached only through the vtable call, not by late binding.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // The rest of the browser is not needed by a button.
    HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoHome() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GoSearch() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Navigate(BSTR, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Refresh() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Refresh2(VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    // Like the other refused getters, this returns without touching its output; a caller that
    // ignores the HRESULT would read whatever its variable held before.
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Container(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TopLevelContainer(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Type(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Left(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Left(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Top(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Top(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Width(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Width(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Height(LONG *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Height(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocationName(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Quit() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ClientToWindow(int *, int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProperty(BSTR, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusText(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ToolBar(int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ToolBar(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MenuBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FullScreen(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT *, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryStatusWB(OLECMDID, OLECMDF *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowBrowserBar(VARIANT *, VARIANT *, VARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Offline(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RegisterAsDropTarget(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TheaterMode(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Resizable(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }
};

// How the site answers QueryService for the browser.
enum class BrowserService {
    Offered,          // S_OK and the browser
    Refused,          // E_NOINTERFACE and a null output
    // COM expects a null output on failure, so this case catches a client that tests the pointer
    // instead of the HRESULT.
    FailedWithJunk,   // a failure code that leaves a non-null, invalid pointer behind
    // The opposite case: it catches a client that trusts the HRESULT and uses the pointer without
    // a null check.
    SucceededEmpty,   // S_OK and a null output
};

// Its reference count is separate from the browser's: a successful QueryService raises the
// browser's count, not the site's.
class StandInSite : public IServiceProvider {
public:
    explicit StandInSite(StandInBrowser* browser) : browser(browser) {}
    virtual ~StandInSite() = default;

    // Not owned, and may be null; QueryService then refuses whatever the service field says.
    StandInBrowser* browser;
    // Read at each QueryService call, so the answer can be changed between two calls on the same
    // site.
    BrowserService service = BrowserService::Offered;
    // When false, IUnknown is still answered, so the object remains a valid COM site and only the
    // IServiceProvider query fails.
    bool offersServiceProvider = true;  // false: a site that is no service provider
    LONG refCount = 0;
    // Counts every QueryService call, including those with a null output or for another service,
    // since it is raised before any check.
    int serviceQueries = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || (offersServiceProvider && IsEqualIID(iid, IID_IServiceProvider))) {
            *out = static_cast<IServiceProvider*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refCount)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&refCount)); }

    HRESULT STDMETHODCALLTYPE QueryService(REFGUID sid, REFIID iid, void** out) override {
        ++serviceQueries;
        if (out == nullptr) return E_POINTER;
        // SID_SWebBrowserApp is defined as IID_IWebBrowserApp, hence the comparison with an
        // interface id. Any other service gets a plain refusal, even when the field asks for
        // FailedWithJunk or SucceededEmpty.
        if (!IsEqualGUID(sid, IID_IWebBrowserApp) || browser == nullptr) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        switch (service) {
        case BrowserService::Offered:
            // The browser decides on the interface and takes the reference; an iid it lacks gives
            // E_NOINTERFACE and null even though the service is offered.
            return browser->QueryInterface(iid, out);
        case BrowserService::Refused:
            *out = nullptr;
            return E_NOINTERFACE;
        // The value goes through UINT_PTR so that it has pointer width before the cast, giving
        // 0x00000000BAADF00D in a 64-bit build. No reference stands behind it, so it must be
        // neither called nor released.
        case BrowserService::FailedWithJunk:
            *out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0xBAADF00Du));
            return E_FAIL;
        case BrowserService::SucceededEmpty:
            *out = nullptr;
            return S_OK;
        }
        // Reached only if the field holds a value outside the enumeration; the output is not
        // written then.
        return E_FAIL;
    }
};
