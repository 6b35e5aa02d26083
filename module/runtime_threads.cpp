// Linked into the module DLL only: the few thread services the static C++
// runtime asks of winpthreads, over the system's own primitives, so that
// winpthreads is not linked into the module at all.
//
// What asks: the exception allocator's emergency pool and the DWARF unwinder's
// frame registry (a plain mutex), the unwinder's one-time set-up (once), and
// the emulated thread-local storage behind the exception globals (once, a
// mutex, one key with a destructor). winpthreads brings a thread library of its
// own for that (a sixth of the 32-bit image), and at every load a TLS callback,
// a vectored exception handler and, at its first lock, its record of the
// calling thread (an event and a duplicated thread handle).
//
// - A mutex is a slim reader/writer lock in the pthread_mutex_t word: the word
//   starts as a static initialiser (-1, or -2/-3 for the error-checking and
//   recursive kinds, which nothing here asks for) and is turned into a free
//   lock (0) at its first use or by pthread_mutex_init.
// - Once: a word that goes 0 (not run), 1 (running), 2 (done); a second caller
//   yields until the first is done.
// - Keys are fiber-local storage indices, whose callback runs the key's
//   destructor when a thread ends; the module frees them at unload.
#include "module/runtime_threads.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>

namespace {

using MutexWord = std::intptr_t;  // winpthreads' pthread_mutex_t
using OnceWord = long;            // pthread_once_t
using KeyIndex = unsigned;        // pthread_key_t

PSRWLOCK AsLock(MutexWord* mutex) {
    MutexWord word = __atomic_load_n(mutex, __ATOMIC_ACQUIRE);
    if (word == -1 || word == -2 || word == -3) {
        // Whoever swaps first makes it a free lock; a loser finds it already one.
        __atomic_compare_exchange_n(mutex, &word, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    }
    return reinterpret_cast<PSRWLOCK>(mutex);
}

constexpr OnceWord kOnceRunning = 1;
constexpr OnceWord kOnceDone = 2;

struct Key {
    DWORD index;
    void (*destructor)(void*);
};
constexpr LONG kMostKeys = 4;
Key g_keys[kMostKeys];
volatile LONG g_keyCount = 0;

// The fiber-local storage callback of key N (the system's calling convention).
template <int N>
void WINAPI RunKeyDestructor(void* value) {
    if (value != nullptr && g_keys[N].destructor != nullptr) g_keys[N].destructor(value);
}
const PFLS_CALLBACK_FUNCTION kKeyCallbacks[kMostKeys] = {&RunKeyDestructor<0>, &RunKeyDestructor<1>,
                                                         &RunKeyDestructor<2>, &RunKeyDestructor<3>};

}  // namespace

extern "C" {

int pthread_mutex_init(MutexWord* mutex, const unsigned*) {
    __atomic_store_n(mutex, 0, __ATOMIC_RELEASE);
    return 0;
}

int pthread_mutex_destroy(MutexWord* mutex) {
    __atomic_store_n(mutex, -1, __ATOMIC_RELEASE);
    return 0;
}

int pthread_mutex_lock(MutexWord* mutex) {
    AcquireSRWLockExclusive(AsLock(mutex));
    return 0;
}

int pthread_mutex_unlock(MutexWord* mutex) {
    ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(mutex));
    return 0;
}

int pthread_once(OnceWord* once, void (*routine)()) {
    if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == kOnceDone) return 0;
    OnceWord expected = 0;
    if (__atomic_compare_exchange_n(once, &expected, kOnceRunning, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        routine();
        __atomic_store_n(once, kOnceDone, __ATOMIC_RELEASE);
        return 0;
    }
    while (__atomic_load_n(once, __ATOMIC_ACQUIRE) != kOnceDone) SwitchToThread();
    return 0;
}

int pthread_key_create(KeyIndex* key, void (*destructor)(void*)) {
    const LONG slot = InterlockedIncrement(&g_keyCount) - 1;
    if (slot >= kMostKeys) {
        InterlockedDecrement(&g_keyCount);
        return EAGAIN;
    }
    g_keys[slot].destructor = destructor;
    const DWORD index = FlsAlloc(kKeyCallbacks[slot]);
    if (index == FLS_OUT_OF_INDEXES) {
        g_keys[slot].destructor = nullptr;
        g_keys[slot].index = FLS_OUT_OF_INDEXES;
        return EAGAIN;
    }
    g_keys[slot].index = index;
    *key = static_cast<KeyIndex>(slot);
    return 0;
}

// As winpthreads does, the caller's last error survives the lookup.
void* pthread_getspecific(KeyIndex key) {
    const DWORD lastError = GetLastError();
    void* const value = key < static_cast<KeyIndex>(kMostKeys) ? FlsGetValue(g_keys[key].index) : nullptr;
    SetLastError(lastError);
    return value;
}

int pthread_setspecific(KeyIndex key, const void* value) {
    if (key >= static_cast<KeyIndex>(kMostKeys)) return EINVAL;
    return FlsSetValue(g_keys[key].index, const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"

void FreeRuntimeThreadKeys() {
    const LONG count = g_keyCount < kMostKeys ? g_keyCount : kMostKeys;
    for (LONG i = 0; i < count; ++i) {
        if (g_keys[i].index != FLS_OUT_OF_INDEXES) FlsFree(g_keys[i].index);
        g_keys[i] = Key{};
    }
    g_keyCount = 0;
}
