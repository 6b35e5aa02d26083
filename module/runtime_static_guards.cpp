// Linked into the module DLL only: the guards of function-local statics
// (the C++ ABI's __cxa_guard_acquire, _release and _abort), in place of the
// static C++ runtime's.
//
// The runtime's guards wait on the thread library's mutex and condition
// variable, so the first static a process initialises (the settings-file
// pattern, at the first SetSite) starts winpthreads' bookkeeping of the
// calling thread: an event, a duplicated thread handle, a TLS index, each a
// wineserver round trip under wine. These keep the same rules over the
// system's slim lock and condition variable, which need no set-up: one thread
// initialises a static, others wanting it meanwhile wait for it, and an
// initialiser that throws leaves the static to be initialised again.
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK g_guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_guardDone = CONDITION_VARIABLE_INIT;

// The ABI's guard object: its first byte says "initialised" (the compiler's
// inline check reads it), the second here "being initialised".
unsigned char* Bytes(std::int64_t* guard) { return reinterpret_cast<unsigned char*>(guard); }

}  // namespace

extern "C" {

// 1: the caller initialises the static and then calls release or abort; 0: it is initialised.
int __cxa_guard_acquire(std::int64_t* guard) {
    unsigned char* bytes = Bytes(guard);
    if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) return 0;
    AcquireSRWLockExclusive(&g_guardLock);
    for (;;) {
        if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) {
            ReleaseSRWLockExclusive(&g_guardLock);
            return 0;
        }
        if (bytes[1] == 0) {
            bytes[1] = 1;
            ReleaseSRWLockExclusive(&g_guardLock);
            return 1;
        }
        SleepConditionVariableSRW(&g_guardDone, &g_guardLock, INFINITE, 0);
    }
}

void __cxa_guard_release(std::int64_t* guard) {
    unsigned char* bytes = Bytes(guard);
    AcquireSRWLockExclusive(&g_guardLock);
    bytes[1] = 0;
    __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&g_guardLock);
    WakeAllConditionVariable(&g_guardDone);
}

void __cxa_guard_abort(std::int64_t* guard) {
    AcquireSRWLockExclusive(&g_guardLock);
    Bytes(guard)[1] = 0;
    ReleaseSRWLockExclusive(&g_guardLock);
    WakeAllConditionVariable(&g_guardDone);
}

}  // extern "C"
