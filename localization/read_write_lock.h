#pragma once
// The catalogue's reader/writer lock: a spin lock over a critical section and
// Sleep(0). Readers are counted and run side by side; a writer first claims
// `writerActive_` (from then on new readers wait, so a stream of readers cannot
// starve it), then waits for the readers to leave. No queue, no kernel wait
// objects, not re-entrant in any mode: a thread that asks again while holding
// it waits forever. Nothing here can fail.
#include <atomic>
#include <cstdint>

#include "platform/critical_section.h"

class ReadWriteLock {
public:
    ReadWriteLock();
    // Waits in steps of 100 ms while a thread was lately inside the critical
    // section (at most 2 s, and not at all once the process is ending), then
    // deletes it.
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();

private:
    void Enter();
    void Leave();

    platform::CriticalSection criticalSection_;  // guards readerCount_ and writerActive_
    std::int32_t readerCount_ = 0;
    bool writerActive_ = false;  // a writer holds the lock or waits for the readers
    // Raised just before entering the critical section, lowered just after
    // leaving it; only the destructor reads it.
    std::atomic<bool> busy_{false};
};

enum class LockMode : std::int32_t { Read = 0, Write = 1 };

// The only way the lock is taken: held for the guard's lifetime in its mode, so
// it is released on every exit. A mode other than Read or Write takes nothing.
class ReadWriteLockGuard {
public:
    ReadWriteLockGuard(ReadWriteLock& lock, LockMode mode);
    ~ReadWriteLockGuard();
    ReadWriteLockGuard(const ReadWriteLockGuard&) = delete;
    ReadWriteLockGuard& operator=(const ReadWriteLockGuard&) = delete;

private:
    ReadWriteLock* lock_;
    LockMode mode_;
};
