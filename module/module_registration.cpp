#include "module/module_registration.h"

#include "module/module_state.h"
#include "module/type_library.h"

HRESULT RegisterModule() {
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->registerClass == nullptr) continue;
        const HRESULT result = row->registerClass(true);
        if (FAILED(result)) return result;
    }
    return RegisterModuleTypeLibrary();
}

HRESULT UnregisterModule() {
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->registerClass != nullptr) (void)row->registerClass(false);
    }
    (void)UnregisterModuleTypeLibrary();
    return S_OK;
}
