#pragma once
// The foreign objects the fuzzer hands to the module: sites, browsers, owners
// and controlling unknowns of aggregates, on the tests' FakeUnknown. Each counts
// its references and runs its "final Release" behaviour when the count reaches
// 0, but never frees itself: it stays in its pool until the sequence ends, so a
// call that reaches it after its end is seen and reported instead of touching
// freed memory.
#include <windows.h>
#include <exdisp.h>
#include <servprov.h>

#include <functional>
#include <string>

#include "button/button_owner_link.h"
#include "tests/support/fake_unknown.h"
#include "tools/demo/browser_site.h"

namespace com_fuzz {

// Reported by a foreign object that is called after its end, or whose count
// went below 0: a reference given back twice, or kept and used after giving it back.
void ReportForeignFault(const std::string& what);

// How a site answers the button on its way to the browser's window.
enum class SiteKind : int {
    NoServiceProvider,  // knows only IUnknown
    ServiceRefused,     // QueryService: E_NOINTERFACE and a null output
    ServiceFailedJunk,  // QueryService: E_FAIL and junk in the output
    ServiceEmpty,       // QueryService: S_OK and a null output
    BrowserLiveWindow,  // the browser, get_HWND gives a live window
    BrowserHwndFails,   // the browser, get_HWND fails
    BrowserDeadWindow,  // the browser, get_HWND gives a destroyed window
    BrowserNullWindow,  // the browser, get_HWND gives 0
    Count
};

inline const char* SiteKindName(SiteKind kind) {
    static const char* const names[] = {"plain", "refused", "junk", "empty", "browser", "hwnd-fails", "dead-window",
                                        "null-window"};
    return names[static_cast<int>(kind)];
}

// A fake that never frees itself: the shared FakeUnknown's count and answers,
// with every call after its end (and a count below 0) reported; `onFinalRelease`
// runs once, when the count first drops to 0.
template <class Interface>
class Counted : public module_test::FakeUnknown<Interface> {
public:
    using Base = module_test::FakeUnknown<Interface>;
    Counted() : Base(0) {}

    bool ended = false;
    std::string name;
    std::function<void()> onFinalRelease;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        CheckAlive("QueryInterface");
        return Base::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        if (ended) ReportForeignFault(name + ": AddRef after its final Release");
        return Base::AddRef();
    }
    ULONG STDMETHODCALLTYPE Release() override {
        if (ended) ReportForeignFault(name + ": Release after its final Release");
        const ULONG count = Base::Release();
        if (static_cast<LONG>(count) < 0) ReportForeignFault(name + ": released more often than referenced");
        return count;
    }
    void CheckAlive(const char* method) {
        if (ended) ReportForeignFault(name + ": " + method + " after its final Release");
    }

protected:
    void FinalRelease() override {
        if (ended) return;
        ended = true;
        if (onFinalRelease) {
            std::function<void()> action = std::move(onFinalRelease);
            onFinalRelease = nullptr;
            action();
        }
    }
};

class FakeBrowser : public StandInBrowser {
public:
    explicit FakeBrowser(HWND window) : StandInBrowser(window) {}
};

class FakeSite : public Counted<IServiceProvider> {
public:
    FakeSite(SiteKind kind, FakeBrowser* browser) : kind(kind), browser(browser) {}

    SiteKind kind;
    FakeBrowser* browser;  // for the Browser* kinds

    bool OffersServiceProvider() const { return kind != SiteKind::NoServiceProvider; }

    HRESULT STDMETHODCALLTYPE QueryService(REFGUID sid, REFIID iid, void** out) override {
        CheckAlive("QueryService");
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualGUID(sid, IID_IWebBrowserApp)) return E_NOINTERFACE;
        switch (kind) {
            case SiteKind::ServiceRefused: return E_NOINTERFACE;
            case SiteKind::ServiceFailedJunk:
                *out = reinterpret_cast<void*>(static_cast<UINT_PTR>(0xBAADF00Du));
                return E_FAIL;
            case SiteKind::ServiceEmpty: return S_OK;
            default: break;
        }
        if (browser == nullptr) return E_NOINTERFACE;
        return browser->QueryInterface(iid, out);
    }

protected:
    HRESULT Answer(REFIID iid, void** out) override {
        if (!OffersServiceProvider() || !IsEqualIID(iid, IID_IServiceProvider)) return Base::Answer(iid, out);
        *out = static_cast<IServiceProvider*>(this);
        AddRef();
        return S_OK;
    }
};

// The owner component's interface: IUnknown, then the record in the fourth
// slot (a member function, as the owner component's compiler makes it).
class FakeOwner : public Counted<IButtonOwner> {
public:
    ButtonOwnerRecord record{nullptr};
    std::function<void()> onRecord;  // runs inside GetOwnerRecord, once
    int recordCalls = 0;

    ButtonOwnerRecord* GetOwnerRecord() override {
        CheckAlive("GetOwnerRecord");
        ++recordCalls;
        if (onRecord) {
            std::function<void()> action = std::move(onRecord);
            onRecord = nullptr;
            action();
        }
        return &record;
    }
};

// The controlling unknown of an aggregate: holds the button's inner unknown
// and gives it back at its own end. It answers IUnknown itself and hands the
// IIDs in its delegation set to the inner unknown, as an aggregate exposing
// some of the button's interfaces does.
class FakeOuter : public Counted<IUnknown> {
public:
    IUnknown* inner = nullptr;
    bool delegatesWithSite = true;
    bool delegatesCommandTarget = true;
    bool delegatesOwnerLink = true;
    std::function<void()> afterInnerReleased;  // runs after the inner unknown is given back

    bool Delegates(REFIID iid) const;

protected:
    HRESULT Answer(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) return Base::Answer(iid, out);
        if (inner != nullptr && Delegates(iid)) return inner->QueryInterface(iid, out);
        return E_NOINTERFACE;
    }
};

}  // namespace com_fuzz
