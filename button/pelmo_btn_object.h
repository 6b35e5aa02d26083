#pragma once
// The toolbar button behind the PelmoBtn class: the command target that the
// browser sites, asks for command state and clicks.
#include <windows.h>
#include <ocidl.h>
#include <docobj.h>

#include "button/button_owner_link.h"
#include "platform/module_lock.h"
#include "platform/owned_handle.h"

// The class table's instance routine. With no outer unknown: a standalone button
// queried for `iid`. With one: an aggregated button, handed out as its inner
// (non-delegating) unknown; then `iid` must be IID_IUnknown, else
// CLASS_E_NOAGGREGATION. E_POINTER for a null `out`, E_OUTOFMEMORY when the
// object cannot be allocated, E_NOINTERFACE for an IID the button does not
// answer; on any failure `out` is null and nothing is left behind.
HRESULT CreatePelmoBtnInstance(IUnknown* outer, REFIID iid, void** out) noexcept;

// The style of the warning box for texts in `language`: MB_ICONWARNING | MB_OK,
// with MB_RTLREADING | MB_RIGHT added for a right-to-left language.
UINT WarningBoxStyle(const char16_t* language);

class PelmoBtnObject : public IObjectWithSite, public IOleCommandTarget, public IButtonOwnerLink {
public:
    // Takes one module lock for the button's whole life. A non-null `outer` makes
    // it part of an aggregate: its IUnknown methods then go to `outer`, which it
    // holds no reference on.
    explicit PelmoBtnObject(IUnknown* outer);
    virtual ~PelmoBtnObject();
    PelmoBtnObject(const PelmoBtnObject&) = delete;
    PelmoBtnObject& operator=(const PelmoBtnObject&) = delete;

    // The button's own interface lookup (its identity is IObjectWithSite).
    HRESULT LookupOwnInterface(REFIID iid, void** out) noexcept;

    // IUnknown, shared by the three interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // IObjectWithSite
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) noexcept override;
    HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** out) noexcept override;

    // IOleCommandTarget
    HRESULT STDMETHODCALLTYPE QueryStatus(const GUID* group, ULONG count, OLECMD commands[],
                                          OLECMDTEXT* text) noexcept override;
    HRESULT STDMETHODCALLTYPE Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in,
                                   VARIANT* out) noexcept override;

    // IButtonOwnerLink
    BOOL AttachOwner(IButtonOwner* owner) noexcept override;
    BOOL DetachOwner() noexcept override;
    BOOL OwnerRequest(DWORD value) noexcept override;

private:
    void ShowWarning();

    // First member, so it goes last: a dying button releases its site (foreign
    // code that may ask the COM runtime to free unused libraries) while the
    // module is still locked, and gives the lock back as the very last thing.
    ModuleLockHolder moduleLock_;
    LONG refCount_ = 0;               // standalone only
    IUnknown* outerUnknown_;          // aggregated only; no reference held
    OwnedInterface<IUnknown> site_;   // one reference
    IButtonOwner* owner_ = nullptr;   // one reference, given back only by DetachOwner
    HWND window_ = nullptr;           // owner of the message box
};
