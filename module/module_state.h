#pragma once
// Module-wide state: instance handle, class table, lock count and the lock that
// serialises the lazy creation of class objects.
#include <windows.h>
#include <unknwn.h>

using CreateInstanceRoutine = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);
using CreateClassObjectRoutine = HRESULT (*)(CreateInstanceRoutine createInstance, REFIID iid, void** out);
using RegisterClassRoutine = HRESULT (*)(bool registering);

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
    volatile LONG lockCount;
    CRITICAL_SECTION classTableLock;
};

extern ModuleState g_module;
extern bool g_hostIsExplorer;

void InitModule(HINSTANCE instance);
void TermModule();
LONG AddModuleLock();
LONG ReleaseModuleLock();
