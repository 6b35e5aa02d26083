#pragma once
// Deterministic hand-offs between test threads: a one-shot event, counters of
// the lock's Sleep(0) retries per thread role, and a bounded wait for a
// condition. The bound only turns a broken lock into a failure instead of a hang;
// no test asserts how long anything takes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/sleep.h"

namespace test_sync {

constexpr auto kHangGuard = std::chrono::seconds(20);

class Event {
public:
    void Set() {
        std::lock_guard<std::mutex> hold(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    // False when the event was not set within the hang guard.
    bool Wait() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, kHangGuard, [this] { return set_; });
    }
    bool IsSet() {
        std::lock_guard<std::mutex> hold(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// True once `condition` holds; false if it never did within the hang guard.
inline bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Each thread names its role; the sleep observer counts the retries per role.
enum Role { kMain, kFirst, kSecond, kRoleCount };
inline thread_local Role t_role = kMain;
inline std::atomic<int> g_retries[kRoleCount];
inline std::atomic<int> g_longSleeps{0};

inline void CountSleep(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        ++g_retries[t_role];
    } else {
        ++g_longSleeps;
    }
}

// Installs the counting observer for one test and removes it afterwards.
class SleepCounter {
public:
    SleepCounter() {
        for (auto& r : g_retries) r = 0;
        g_longSleeps = 0;
        previous_ = platform::SetSleepObserver(CountSleep);
    }
    ~SleepCounter() { platform::SetSleepObserver(previous_); }
    int Retries(Role role) const { return g_retries[role].load(); }
    int LongSleeps() const { return g_longSleeps.load(); }
    // True once the thread of `role` has found the lock taken and retried.
    bool WaitForRetry(Role role) const {
        return WaitUntil([role] { return g_retries[role].load() > 0; });
    }

private:
    platform::SleepObserver previous_;
};

}  // namespace test_sync
