#pragma once
// The module's lock count: one lock for every live object and every LockServer
// lock it holds; the module may be unloaded only while the count is 0.
// Windows build only.
#include <windows.h>

// The count after the change.
LONG AddModuleLock() noexcept;
LONG ReleaseModuleLock() noexcept;
LONG ModuleLockCount() noexcept;
// Back to 0, when the module attaches to a process.
void ResetModuleLocks() noexcept;

// One module lock for as long as the holder lives.
class ModuleLockHolder {
public:
    ModuleLockHolder() noexcept { AddModuleLock(); }
    ~ModuleLockHolder() { ReleaseModuleLock(); }
    ModuleLockHolder(const ModuleLockHolder&) = delete;
    ModuleLockHolder& operator=(const ModuleLockHolder&) = delete;
};
