// Linked into the module DLL only: the stack protector's guard value and its
// failure routine, in place of the compiler's libssp.
//
// libssp seeds the guard in a static constructor through CryptAcquireContextA
// and CryptGenRandom, which loads a cryptographic provider with its libraries
// (bcrypt, crypt32, rsaenh) into the host at every load of the module: most of
// the module's load time under wine. Here the guard comes from RtlGenRandom
// (ADVAPI32's SystemFunction036), the system's random source that needs no
// provider context, before any of the module's other static constructors run.
// The benchmark's minimal server (bench/windows/minimal_server.cpp) links this
// file too, so both pay the same for their protection.
#include <windows.h>
#include <ntsecapi.h>

#include <cstdint>

extern "C" {

// Read by every protected function on entry and on return.
std::uintptr_t __stack_chk_guard = 0;

// A protected function's guard was overwritten: the stack is not to be trusted,
// so nothing more runs in this process (no handler, no unwinding), as the
// platform's own stack cookie check ends it.
[[noreturn]] void __stack_chk_fail() {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
    __builtin_unreachable();
}

}  // extern "C"

namespace {

// The first static constructor of the module (priority 101 runs before every
// default-priority one). Not protected itself: the guard changes under it.
__attribute__((constructor(101), no_stack_protector)) void SeedStackGuard() {
    std::uintptr_t seed = 0;
    if (!RtlGenRandom(&seed, sizeof seed) || seed == 0) {
        // No random source answered: what differs from process to process and
        // from load to load (times, ids, this stack's address under ASLR).
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        seed = static_cast<std::uintptr_t>(counter.QuadPart) ^ (static_cast<std::uintptr_t>(now.dwHighDateTime) << 16) ^
               now.dwLowDateTime ^ (static_cast<std::uintptr_t>(GetCurrentProcessId()) << 8) ^
               GetCurrentThreadId() ^ reinterpret_cast<std::uintptr_t>(&seed);
    }
    // Its low byte zero, as glibc's guard has: a string copy that runs over the
    // guard cannot write it back unchanged and go on.
    __stack_chk_guard = seed & ~static_cast<std::uintptr_t>(0xFF);
    if (__stack_chk_guard == 0) __stack_chk_guard = 0xA5A5A500u;
}

}  // namespace
