#pragma once
// The IUnknown half of a test's own COM objects (sites, outer unknowns, owners),
// in the Windows tests and the COM fuzzer: a public reference count a test can
// read, a QueryInterface that answers IUnknown with the object itself, and two
// hooks. A derived class changes the answer through Answer and acts on the last
// Release through FinalRelease; the object lives where the test puts it (one on
// the heap deletes itself in FinalRelease).
#include <windows.h>
#include <unknwn.h>

namespace module_test {

template <class Interface = IUnknown>
class FakeUnknown : public Interface {
public:
    explicit FakeUnknown(LONG references = 1) : refCount(references) {}
    virtual ~FakeUnknown() = default;
    FakeUnknown(const FakeUnknown&) = delete;
    FakeUnknown& operator=(const FakeUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return Answer(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refCount); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = --refCount;
        if (count == 0) FinalRelease();
        return static_cast<ULONG>(count);
    }

    LONG refCount;

protected:
    // IUnknown is the object itself; nothing else is offered.
    virtual HRESULT Answer(REFIID iid, void** out) {
        if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *out = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    // Runs when the count reaches zero; nothing by default.
    virtual void FinalRelease() {}
};

}  // namespace module_test
