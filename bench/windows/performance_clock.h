#pragma once
// The benchmarks' clock under wine (or Windows): seconds from the performance
// counter, whose frequency is read once.
#include <windows.h>

inline double PerformanceClockSeconds() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}
