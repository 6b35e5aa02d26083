#include "localization/read_write_lock.h"

#include "platform/process_ending.h"
#include "platform/sleep.h"

namespace {

// The destructor's wait in steps of 100 ms: two seconds at most.
constexpr int kMostDestructorWaitSteps = 20;

}  // namespace

ReadWriteLock::ReadWriteLock() = default;

ReadWriteLock::~ReadWriteLock() {
    // A last guard for the unload: let a thread that was just inside get out
    // before the critical section goes away. When the process is ending, its
    // other threads have been ended wherever they were; one ended between
    // raising and lowering `busy_` never lowers it, so then nothing waits. An
    // unload otherwise comes only once no button is alive, and a thread ended
    // from outside must not make it hang either: the wait is bounded.
    for (int step = 0; busy_.load() && step < kMostDestructorWaitSteps; ++step) {
        if (platform::ProcessIsEnding()) break;
        platform::Sleep(100);
    }
}

void ReadWriteLock::Enter() {
    busy_.store(true);
    criticalSection_.Enter();
}

void ReadWriteLock::Leave() {
    criticalSection_.Leave();
    busy_.store(false);
}

void ReadWriteLock::LockRead() {
    for (;;) {
        Enter();
        if (!writerActive_) break;
        Leave();
        platform::Sleep(0);
    }
    ++readerCount_;
    Leave();
}

void ReadWriteLock::UnlockRead() {
    Enter();
    --readerCount_;
    Leave();
}

void ReadWriteLock::LockWrite() {
    // Claim the writer's place first, so new readers wait from now on ...
    for (;;) {
        Enter();
        if (!writerActive_) break;
        Leave();
        platform::Sleep(0);
    }
    writerActive_ = true;
    Leave();
    // ... then wait for the readers already inside to leave.
    for (;;) {
        Enter();
        const bool readersInside = readerCount_ != 0;
        Leave();
        if (!readersInside) return;
        platform::Sleep(0);
    }
}

void ReadWriteLock::UnlockWrite() {
    Enter();
    writerActive_ = false;
    Leave();
}

ReadWriteLockGuard::ReadWriteLockGuard(ReadWriteLock& lock, LockMode mode) : lock_(&lock), mode_(mode) {
    if (mode == LockMode::Read) {
        lock.LockRead();
    } else if (mode == LockMode::Write) {
        lock.LockWrite();
    }
}

ReadWriteLockGuard::~ReadWriteLockGuard() {
    if (mode_ == LockMode::Read) {
        lock_->UnlockRead();
    } else if (mode_ == LockMode::Write) {
        lock_->UnlockWrite();
    }
}
