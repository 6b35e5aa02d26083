#pragma once
// The class object of a class-table row: an IClassFactory that creates the
// row's instances. The reference the class table holds never locks the module;
// while anybody else holds references, the module holds exactly one lock for
// them.
#include <windows.h>
#include <unknwn.h>

#include "module/module_state.h"
#include "platform/critical_section.h"

class ClassObject final : public IClassFactory {
public:
    explicit ClassObject(CreateInstanceRoutine createInstance);
    ~ClassObject();
    ClassObject(const ClassObject&) = delete;
    ClassObject& operator=(const ClassObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG STDMETHODCALLTYPE AddRef() noexcept override;
    ULONG STDMETHODCALLTYPE Release() noexcept override;

    // E_POINTER for a null output; CLASS_E_NOAGGREGATION (output null) for an
    // outer unknown with any IID but IUnknown; otherwise the routine's result
    // (E_NOTIMPL for a row that has no instance routine).
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override;
    // A non-zero flag adds a module lock, zero gives one back; S_OK.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept override;

private:
    volatile LONG refCount_ = 0;
    platform::CriticalSection countLock_;
    CreateInstanceRoutine createInstance_;
};

// The class table's createClassObject: a new class object for `createInstance`,
// queried for `iid`. E_OUTOFMEMORY when it cannot be allocated; when the query
// fails the object is destroyed again and `out` is null.
HRESULT CreateClassObject(CreateInstanceRoutine createInstance, REFIID iid, void** out) noexcept;
