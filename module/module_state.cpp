/*
 * Holds the state the whole module shares, resets it at load and drops the class table's
 * references at unload.
 */
#include "module/module_state.h"

#include "module/class_table.h"
#include "platform/module_lock.h"
#include "platform/module_resource.h"

ModuleState g_module = {nullptr, g_classTable, {}};

void InitModule(HINSTANCE instance) noexcept {
    g_module.instance = instance;
    g_module.classTable = g_classTable;
    ResetModuleLocks();
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) row->classObject = nullptr;
    platform::SetResourceModule(instance);
}

void TermModule() noexcept {
    for (ObjectMapEntry* row = g_module.classTable; row->clsid != nullptr; ++row) {
        if (row->classObject != nullptr) {
            // When no client holds a reference, this takes the count from 1 to 0 and the class
            // object deletes itself.
            row->classObject->Release();
            row->classObject = nullptr;
        }
    }
}
