#pragma once
// A button made part of an aggregate: the aggregate's private, non-delegating
// IUnknown of the button, which contains the button. The contained button's own
// IUnknown methods go to the outer unknown.
#include <windows.h>
#include <unknwn.h>

#include "button/pelmo_btn_object.h"

class InnerUnknown : public IUnknown {
public:
    // `outer` is the controlling unknown; no reference is taken on it.
    explicit InnerUnknown(IUnknown* outer) : button_(outer) {}
    virtual ~InnerUnknown() = default;
    InnerUnknown(const InnerUnknown&) = delete;
    InnerUnknown& operator=(const InnerUnknown&) = delete;

    // IID_IUnknown gives the inner unknown itself; any other IID the contained
    // button's interface (whose AddRef goes to the outer unknown).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    // At 0 the contained button dies: it gives back its site, then its module lock.
    ULONG STDMETHODCALLTYPE Release() noexcept override;

private:
    LONG refCount_ = 0;
    PelmoBtnObject button_;
};
