/*
 * Keeps the aggregate's private reference count, whose end destroys the contained button;
 * references on the button's interfaces count on the outer unknown instead.
 */
#include "button/inner_unknown.h"

HRESULT STDMETHODCALLTYPE InnerUnknown::QueryInterface(REFIID iid, void** out) noexcept {
    if (IsEqualIID(iid, IID_IUnknown)) {
        if (out == nullptr) return E_POINTER;
        *out = static_cast<IUnknown*>(this);
        // The count starts at 0, so the creating query makes it 1.
        AddRef();
        return S_OK;
    }
    return button_.LookupOwnInterface(iid, out);
}

ULONG STDMETHODCALLTYPE InnerUnknown::AddRef() noexcept { return static_cast<ULONG>(++refCount_); }

ULONG STDMETHODCALLTYPE InnerUnknown::Release() noexcept {
    // A local copy, because refCount_ is gone after the delete.
    const LONG count = --refCount_;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}
