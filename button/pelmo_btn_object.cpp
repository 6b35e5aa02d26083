#include "button/pelmo_btn_object.h"

#include <exdisp.h>
#include <servprov.h>
#include <shlguid.h>

#include "localization/language_column.h"
#include "localization/message_catalog.h"
#include "localization/message_table.h"
#include "localization/text_replacement.h"
#include "localization/ui_language.h"
#include "platform/com_boundary.h"
#include "platform/host_is_explorer.h"
#include "platform/interface_table.h"
#include "platform/module_lock.h"
#include "platform/owned_handle.h"

namespace {

// The first row is the button's identity.
const InterfaceMapEntry kButtonInterfaces[] = {
    {&IID_IObjectWithSite, AnswerInterface<PelmoBtnObject, IObjectWithSite>},
    {&IID_IOleCommandTarget, AnswerInterface<PelmoBtnObject, IOleCommandTarget>},
    {&IID_IButtonOwnerLink, AnswerInterface<PelmoBtnObject, IButtonOwnerLink>},
    {nullptr, nullptr},
};

constexpr DWORD kButtonCommandState = OLECMDF_SUPPORTED | OLECMDF_ENABLED;
constexpr char16_t kDefaultLanguage[] = u"en";
constexpr char16_t kExplorerKey[] = u"[[Zolva Toolbar for Internet Explorer doesn't work in Windows Explorer!]]";
constexpr char16_t kDisabledPluginKey[] =
    u"[[If you see this message, you have disabled the helper object of the plugin!]]";

// Keeps the button (and so the module lock it holds) alive across a call that
// runs a modal loop, in which the browser may drop its last reference.
class KeepAlive {
public:
    explicit KeepAlive(IUnknown* object) : object_(object) { object_->AddRef(); }
    ~KeepAlive() { object_->Release(); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    IUnknown* object_;
};

}  // namespace

UINT WarningBoxStyle(const char16_t* language) {
    const UINT style = MB_ICONWARNING | MB_OK;
    // Arabic and Hebrew texts read, and align, from the right.
    return IsRightToLeftLanguage(language) ? style | MB_RTLREADING | MB_RIGHT : style;
}

PelmoBtnObject::PelmoBtnObject(IUnknown* outer) : outerUnknown_(outer) {}

PelmoBtnObject::~PelmoBtnObject() {
    // The site's reference goes with its member after this body, and the module
    // lock with the first member, last of all; the owner's reference is given
    // back only by DetachOwner.
}

HRESULT PelmoBtnObject::LookupOwnInterface(REFIID iid, void** out) noexcept {
    return LookupInterface(this, kButtonInterfaces, iid, out);
}

HRESULT STDMETHODCALLTYPE PelmoBtnObject::QueryInterface(REFIID iid, void** out) noexcept {
    if (outerUnknown_ == nullptr) return LookupOwnInterface(iid, out);
    const HRESULT outerResult = outerUnknown_->QueryInterface(iid, out);
    if (FAILED(outerResult) && outerUnknown_ != static_cast<IObjectWithSite*>(this)) {
        return LookupOwnInterface(iid, out);
    }
    return outerResult;
}

ULONG STDMETHODCALLTYPE PelmoBtnObject::AddRef() noexcept {
    if (outerUnknown_ != nullptr) return outerUnknown_->AddRef();
    return static_cast<ULONG>(++refCount_);
}

ULONG STDMETHODCALLTYPE PelmoBtnObject::Release() noexcept {
    if (outerUnknown_ != nullptr) {
        // The outer unknown's last Release ends the aggregate (this button with
        // it) and may go on to free unused libraries: this lock keeps the
        // module mapped until the call has come back here.
        ModuleLockHolder keepMapped;
        return outerUnknown_->Release();
    }
    const LONG count = --refCount_;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE PelmoBtnObject::SetSite(IUnknown* newSite) noexcept {
    if (newSite != nullptr) newSite->AddRef();
    // The slot holds the new site before the old one is released, so a site
    // whose final Release calls back into GetSite never finds itself there.
    site_.Reset(newSite);
    if (newSite == nullptr) {
        window_ = nullptr;
        return S_OK;
    }
    // The window and the language are optional: whatever fails on the way to
    // them (allocation included), siting itself has succeeded.
    (void)CallGuarded([&]() -> HRESULT {
        // A failed query may leave anything in its output: only a success with a
        // non-null pointer counts, and only that pointer is released.
        IServiceProvider* rawProvider = nullptr;
        OwnedInterface<IServiceProvider> provider;
        if (SUCCEEDED(newSite->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&rawProvider))) &&
            rawProvider != nullptr) {
            *provider.Put() = rawProvider;
            IWebBrowser2* rawBrowser = nullptr;
            if (SUCCEEDED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                                 reinterpret_cast<void**>(&rawBrowser))) &&
                rawBrowser != nullptr) {
                OwnedInterface<IWebBrowser2> browser;
                *browser.Put() = rawBrowser;
                // A handle set earlier (by SetSite or AttachOwner) stays.
                if (window_ == nullptr) {
                    SHANDLE_PTR handle = 0;
                    if (SUCCEEDED(browser->get_HWND(&handle))) window_ = reinterpret_cast<HWND>(handle);
                }
            }
        }
        const WideString language = DetectUiLanguage(kDefaultLanguage);
        (void)g_messageCatalog.Load(kMessageTableResourceId, language.c_str());
        return S_OK;
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PelmoBtnObject::GetSite(REFIID iid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    if (!site_) {
        *out = nullptr;
        return E_FAIL;
    }
    return site_->QueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE PelmoBtnObject::QueryStatus(const GUID* group, ULONG count, OLECMD commands[],
                                                      OLECMDTEXT*) noexcept {
    if (group == nullptr || !IsEqualGUID(*group, CLSID_ToolbarExtButtons)) return OLECMDERR_E_UNKNOWNGROUP;
    // Callers always pass their array; a missing one is refused rather than written through.
    if (count != 0 && commands == nullptr) return E_POINTER;
    for (ULONG i = 0; i < count; ++i) commands[i].cmdf = kButtonCommandState;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PelmoBtnObject::Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT*) noexcept {
    if (group != nullptr) return OLECMDERR_E_UNKNOWNGROUP;
    if (command > 1) return OLECMDERR_E_NOTSUPPORTED;
    // The box's modal loop may let the browser release the button and the COM
    // runtime free unused libraries; this reference keeps the button alive until
    // the box is closed. Its release may be the last one and run foreign code
    // (an aggregate's outer unknown) that frees unused libraries: the module
    // lock, taken first and given back last, keeps the module mapped until Exec
    // has returned into the caller.
    ModuleLockHolder lockWhileRunning;
    KeepAlive keepAlive(static_cast<IObjectWithSite*>(this));
    return CallGuarded([this]() -> HRESULT {
        ShowWarning();
        return S_OK;
    });
}

void PelmoBtnObject::ShowWarning() {
    WideString language;
    const WideString text =
        g_messageCatalog.Translate(g_hostIsExplorer ? kExplorerKey : kDisabledPluginKey, language);
    // The caption is the product name, untranslated.
    MessageBoxW(window_, reinterpret_cast<const wchar_t*>(text.c_str()), reinterpret_cast<const wchar_t*>(kProductName),
                WarningBoxStyle(language.c_str()));
}

BOOL PelmoBtnObject::AttachOwner(IButtonOwner* newOwner) noexcept {
    // Callers always attach a real owner; a null one is ignored rather than called.
    if (newOwner == nullptr) return TRUE;
    // A previously attached owner is not released: the owner component detaches
    // before it attaches again.
    owner_ = newOwner;
    owner_->AddRef();
    window_ = owner_->GetOwnerRecord()->window;
    return TRUE;
}

BOOL PelmoBtnObject::DetachOwner() noexcept {
    // Without an attached owner there is nothing to give back. The field is
    // cleared before the release, so an owner that detaches itself again from
    // inside its own final Release finds nothing left to give back.
    if (owner_ != nullptr) {
        IButtonOwner* oldOwner = owner_;
        owner_ = nullptr;
        oldOwner->Release();
    }
    return TRUE;
}

BOOL PelmoBtnObject::OwnerRequest(DWORD) noexcept { return FALSE; }
