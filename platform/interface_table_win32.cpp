/*
 * Answers an IID from a table of rows and hands out a counted reference on the interface that the
 * first matching row gives.
 */
#include "platform/interface_table.h"

HRESULT LookupInterface(void* object, const InterfaceMapEntry* table, REFIID iid, void** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    IUnknown* answer = nullptr;
    // Identity comes from row 0 whatever IID it names, so the table needs at least one real row.
    if (IsEqualIID(iid, IID_IUnknown)) {
        answer = table[0].answer(object);
    } else {
        for (const InterfaceMapEntry* row = table; row->iid != nullptr; ++row) {
            if (IsEqualIID(iid, *row->iid)) {
                answer = row->answer(object);
                break;
            }
        }
    }
    if (answer == nullptr) return E_NOINTERFACE;
    answer->AddRef();
    *out = answer;
    return S_OK;
}
