#include "module/module_state.h"

#include "module/class_table.h"
#include "platform/module_resource.h"

ModuleState g_module = {nullptr, g_classTable, 0, {}};
bool g_hostIsExplorer = false;

void InitModule(HINSTANCE instance) {
    g_module.instance = instance;
    g_module.classTable = g_classTable;
    g_module.lockCount = 0;
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) row->classObject = nullptr;
    InitializeCriticalSection(&g_module.classTableLock);
    platform::SetResourceModule(instance);
}

void TermModule() {
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->classObject != nullptr) {
            row->classObject->Release();
            row->classObject = nullptr;
        }
    }
    DeleteCriticalSection(&g_module.classTableLock);
}

LONG AddModuleLock() { return InterlockedIncrement(&g_module.lockCount); }

LONG ReleaseModuleLock() { return InterlockedDecrement(&g_module.lockCount); }
