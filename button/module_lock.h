#pragma once
// One module lock for as long as the holder lives.
#include "module/module_state.h"

class ModuleLock {
public:
    ModuleLock() { AddModuleLock(); }
    ~ModuleLock() { ReleaseModuleLock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};
