/*
 * Sets two or three threads against one ReadWriteLock and checks who gets in, in what order, and
 * whether a thread had to retry. A helper thread sets t_role before it touches the lock, so that
 * SleepCounter books its retries under that role. The tests hand over through Event and
 * WaitForRetry, so their order does not hang on timing.
 */
#include "localization/read_write_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/localization/sync_point.h"

namespace {

using namespace test_sync;

// Threads append while the main thread polls, hence the mutex. Entries() returns a copy, which the
// caller can compare after the mutex is released.
class EventLog {
public:
    void Add(const std::string& entry) {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.push_back(entry);
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> hold(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

TEST(ReadWriteLock, ReadersShareTheLock) {
    ReadWriteLock lock;
    SleepCounter sleeps;
    lock.LockRead();
    Event secondReaderIn;
    std::thread reader([&] {
        t_role = kFirst;
        lock.LockRead();
        secondReaderIn.Set();
        lock.UnlockRead();
    });
    // The main thread still holds its own read lock here, so the second reader can only have got
    // in by sharing.
    EXPECT_TRUE(secondReaderIn.Wait());
    reader.join();
    lock.UnlockRead();
    EXPECT_EQ(sleeps.Retries(kFirst), 0);
}

TEST(ReadWriteLock, WaitingWriterHoldsOffNewReaders) {
    ReadWriteLock lock;
    SleepCounter sleeps;
    EventLog log;
    Event releaseWriter;

    lock.LockRead();
    std::thread writer([&] {
        t_role = kFirst;
        lock.LockWrite();
        log.Add("writer in");
        releaseWriter.Wait();
        // Logged before the unlock; otherwise the reader could log its entry first.
        log.Add("writer out");
        lock.UnlockWrite();
    });
    // The writer retries only after it has claimed writerActive.
    EXPECT_TRUE(sleeps.WaitForRetry(kFirst));

    std::thread reader([&] {
        t_role = kSecond;
        lock.LockRead();
        log.Add("reader in");
        lock.UnlockRead();
    });
    // Only a read lock is held at this point, so the reader's retry comes from the waiting writer.
    EXPECT_TRUE(sleeps.WaitForRetry(kSecond));
    EXPECT_TRUE(log.Entries().empty());

    lock.UnlockRead();
    EXPECT_TRUE(WaitUntil([&] { return !log.Entries().empty(); }));
    // The writer stays inside until releaseWriter is set, so the log cannot grow between the wait
    // and this check.
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"writer in"});

    releaseWriter.Set();
    writer.join();
    reader.join();
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"writer in", "writer out", "reader in"}));
}

TEST(ReadWriteLock, WritersExcludeEachOther) {
    ReadWriteLock lock;
    SleepCounter sleeps;
    EventLog log;
    lock.LockWrite();
    std::thread writer([&] {
        t_role = kFirst;
        lock.LockWrite();
        log.Add("second writer in");
        lock.UnlockWrite();
    });
    EXPECT_TRUE(sleeps.WaitForRetry(kFirst));
    EXPECT_TRUE(log.Entries().empty());
    lock.UnlockWrite();
    writer.join();
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"second writer in"});
}

TEST(ReadWriteLockGuard, ReleasesOnEveryExitAndIgnoresUnknownModes) {
    ReadWriteLock lock;
    SleepCounter sleeps;
    for (LockMode mode : {LockMode::Read, LockMode::Write}) {
        try {
            ReadWriteLockGuard guard(lock, mode);
            // Unwinding destroys the guard, which must give the lock back before the writer below
            // asks for it.
            throw std::runtime_error("leaves the scope");
        } catch (const std::runtime_error&) {
        }
        ReadWriteLockGuard writer(lock, LockMode::Write);  // free again: no wait
    }
    {
        // Another mode value takes nothing, so a writer gets in at once.
        ReadWriteLockGuard nothing(lock, static_cast<LockMode>(2));
        ReadWriteLockGuard negative(lock, static_cast<LockMode>(-1));
        ReadWriteLockGuard writer(lock, LockMode::Write);
    }
    EXPECT_EQ(sleeps.Retries(kMain), 0);
}

TEST(ReadWriteLock, IdleLockIsDestroyedWithoutWaiting) {
    // Declared outside the block so that the observer is still installed when the lock's
    // destructor runs.
    SleepCounter sleeps;
    {
        ReadWriteLock lock;
        lock.LockRead();
        lock.UnlockRead();
        lock.LockWrite();
        lock.UnlockWrite();
    }
    EXPECT_EQ(sleeps.LongSleeps(), 0);
}

}  // namespace
