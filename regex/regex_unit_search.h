#pragma once
// Finding one UTF-16 code unit in a text: the search's literal scans stand on
// it. The host's C library scans bytes faster than any portable loop (it picks
// its vector instructions at run time), so the host build finds the unit's
// low byte with memchr and checks the whole unit; the Windows runtime's memchr
// is slow (wine's msvcrt runs it at 1.7-3 GB/s), so the Win32 build tests
// blocks of units itself, in a form the compiler turns into vector compares.
#include <cstddef>

// The first index i in [first, last] where text[i] is `unit`, or last + 1.
// Reads nothing outside text[first..last].
std::ptrdiff_t FindRegexUnit(const char16_t* text, std::ptrdiff_t first, std::ptrdiff_t last, char16_t unit);

