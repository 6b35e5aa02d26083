#pragma once
// The one catch-all boundary of every export and COM method of the module:
// nothing thrown inside gets out. Allocation failure becomes E_OUTOFMEMORY;
// anything else (nothing else is expected) becomes E_UNEXPECTED.
#include <windows.h>

#include <new>

template <class Work>
HRESULT CallGuarded(Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
