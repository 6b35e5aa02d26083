#pragma once
// Module-wide state: instance handle, class table and the lock that serialises
// the lazy creation of class objects. The lock count is platform/module_lock.h.
#include <windows.h>
#include <unknwn.h>

#include "platform/critical_section.h"
#include "registrar/script_mode.h"
#include "registrar/shared_class_keys.h"

// The class table's routines answer results and never throw.
using CreateInstanceRoutine = HRESULT (*)(IUnknown* outer, REFIID iid, void** out) noexcept;
using CreateClassObjectRoutine = HRESULT (*)(CreateInstanceRoutine createInstance, REFIID iid,
                                             void** out) noexcept;
// Registers or removes one class; a removal keeps the keys both registry
// views share when told so (the other bitness's build is registered).
using RegisterClassRoutine = HRESULT (*)(ScriptMode mode, SharedClassKeys shared);

struct ObjectMapEntry {
    const CLSID* clsid;                        // null ends the table
    RegisterClassRoutine registerClass;
    CreateClassObjectRoutine createClassObject;  // rows without one are passed over
    CreateInstanceRoutine createInstance;
    IUnknown* classObject;                     // holds one reference once created
};

struct ModuleState {
    HINSTANCE instance;
    ObjectMapEntry* classTable;
    platform::CriticalSection classTableLock;
};

extern ModuleState g_module;

void InitModule(HINSTANCE instance) noexcept;
void TermModule() noexcept;
