/*
 * Hands out the factory for a class-table row and turns outside references to it into a single
 * module lock. CreateClassObject starts an object at count zero, and its first query takes the
 * reference the table keeps. AddRef and Release then watch the count cross between one and two,
 * while LockServer adds and returns locks of its own.
 */
#include "module/class_object.h"

#include <new>

#include "platform/com_boundary.h"
#include "platform/interface_table.h"
#include "platform/module_lock.h"

namespace {

const InterfaceMapEntry kClassObjectInterfaces[] = {
    {&IID_IClassFactory, &AnswerInterface<ClassObject, IClassFactory>},
    {nullptr, nullptr},
};

}  // namespace

ClassObject::ClassObject(CreateInstanceRoutine routine) : createInstance_(routine) {}

ClassObject::~ClassObject() = default;

HRESULT ClassObject::QueryInterface(REFIID iid, void** out) noexcept {
    return CallGuarded([&] { return LookupInterface(this, kClassObjectInterfaces, iid, out); });
}

ULONG ClassObject::AddRef() noexcept {
    platform::CriticalSectionLock guard(countLock_);
    // With the table at 1, a first client makes 2 and locks the module, a second makes 3 and adds
    // nothing.
    const LONG count = InterlockedIncrement(&refCount_);
    // The first reference beyond the class table's locks the module.
    if (count == 2) AddModuleLock();
    return static_cast<ULONG>(count);
}

ULONG ClassObject::Release() noexcept {
    LONG count;
    {
        // The inner scope ends before the delete below, because countLock_ is a member and must be
        // released while its object still exists.
        platform::CriticalSectionLock guard(countLock_);
        count = InterlockedDecrement(&refCount_);
    }
    if (count == 0) {
        delete this;
    } else if (count == 1) {
        // Only the class table's reference is left.
        ReleaseModuleLock();
    }
    return static_cast<ULONG>(count);
}

HRESULT ClassObject::CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept {
    return CallGuarded([&] {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        // A row whose instance routine is not set creates nothing.
        if (createInstance_ == nullptr) return E_NOTIMPL;
        return createInstance_(outer, iid, out);
    });
}

HRESULT ClassObject::LockServer(BOOL lock) noexcept {
    if (lock) {
        AddModuleLock();
    } else {
        ReleaseModuleLock();
    }
    return S_OK;
}

HRESULT CreateClassObject(CreateInstanceRoutine createInstance, REFIID iid, void** out) noexcept {
    return CallGuarded([&] {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        ClassObject* object = new (std::nothrow) ClassObject(createInstance);
        if (object == nullptr) return E_OUTOFMEMORY;
        const HRESULT result = object->QueryInterface(iid, out);
        // A failed query takes no reference, so the count is still zero and the object is deleted
        // directly; Release would bring it to -1 and free nothing.
        if (result != S_OK) {
            *out = nullptr;
            delete object;
        }
        return result;
    });
}
