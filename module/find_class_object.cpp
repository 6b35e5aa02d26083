#include "module/find_class_object.h"

#include "module/module_state.h"

namespace {

// The row's cached pointer is read outside the lock; the volatile read makes
// sure it is really read again after the lock has been taken.
IUnknown* CachedClassObject(const ObjectMapEntry& row) {
    return *static_cast<IUnknown* const volatile*>(&row.classObject);
}

}  // namespace

HRESULT FindClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    HRESULT result = S_OK;
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->createClassObject == nullptr || !IsEqualCLSID(clsid, *row->clsid)) continue;
        if (CachedClassObject(*row) == nullptr) {
            platform::CriticalSectionLock guard(g_module.classTableLock);
            if (CachedClassObject(*row) == nullptr) {
                void* created = nullptr;
                result = row->createClassObject(row->createInstance, IID_IUnknown, &created);
                // Published only once it is complete, for readers outside the lock.
                if (created != nullptr) {
                    InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&row->classObject),
                                               created);
                }
            }
        }
        IUnknown* classObject = CachedClassObject(*row);
        if (classObject != nullptr) result = classObject->QueryInterface(iid, out);
        break;
    }
    if (*out == nullptr && result == S_OK) return CLASS_E_CLASSNOTAVAILABLE;
    return result;
}
