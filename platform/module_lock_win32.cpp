/*
 * Keeps one process-wide count, changed through interlocked calls so that concurrent adds and
 * releases lose no update.
 */
#include "platform/module_lock.h"

namespace {
volatile LONG g_lockCount = 0;
}  // namespace

LONG AddModuleLock() noexcept { return InterlockedIncrement(&g_lockCount); }

LONG ReleaseModuleLock() noexcept { return InterlockedDecrement(&g_lockCount); }

LONG ModuleLockCount() noexcept { return g_lockCount; }

void ResetModuleLocks() noexcept { g_lockCount = 0; }
