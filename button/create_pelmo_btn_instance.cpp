#include <new>

#include "button/inner_unknown.h"
#include "button/pelmo_btn_object.h"

HRESULT CreatePelmoBtnInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer == nullptr) {
        PelmoBtnObject* button = new (std::nothrow) PelmoBtnObject(nullptr);
        if (button == nullptr) return E_OUTOFMEMORY;
        const HRESULT result = button->LookupOwnInterface(iid, out);
        // A failed query leaves nothing behind: the button and its module lock go.
        if (result != S_OK) delete button;
        return result;
    }
    // An aggregate only ever asks for the inner unknown; anything else would hand
    // out a pointer whose Release goes to the outer unknown and strand the inner.
    if (!IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    InnerUnknown* inner = new (std::nothrow) InnerUnknown(outer);
    if (inner == nullptr) return E_OUTOFMEMORY;
    const HRESULT result = inner->QueryInterface(iid, out);
    if (result != S_OK) delete inner;
    return result;
}
