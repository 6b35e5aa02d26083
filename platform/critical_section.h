#pragma once
// A critical section owned by one object: initialised on construction, deleted on
// destruction. Win32: CRITICAL_SECTION. Host: a mutex. Not re-entrant use is the
// caller's business; Enter and Leave cannot fail.
#include <cstddef>

namespace platform {

class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() noexcept;
    void Leave() noexcept;

    // Room for the native object (24 bytes for a 32-bit CRITICAL_SECTION, 40 for
    // a 64-bit one or a mutex); each implementation checks that it fits.
    static constexpr std::size_t kStorageSize = 64;

private:
    alignas(alignof(std::max_align_t)) unsigned char storage_[kStorageSize];
};

// Holds a critical section for one scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) noexcept : section_(section) { section_.Enter(); }
    ~CriticalSectionLock() { section_.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

}  // namespace platform
