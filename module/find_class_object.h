#pragma once
// The class-table lookup behind DllGetClassObject.
#include <windows.h>
#include <unknwn.h>

// The class object of the first row that has a createClassObject routine and
// the CLSID `clsid`, queried for `iid`. The row's class object is created on
// first use (once, also when two threads ask at the same time) and stays
// cached with one reference, also when the query fails.
// E_POINTER for a null output; CLASS_E_CLASSNOTAVAILABLE (output null) when no
// row matches; otherwise the failure of the creation or the query's result.
HRESULT FindClassObject(REFCLSID clsid, REFIID iid, void** out) noexcept;
