#pragma once
// All text inside the system is UTF-16. Portable code never uses wchar_t (it is
// 32-bit on Linux); at the Win32 boundary a WideString is handed over as wchar_t,
// which has the same size there.
#include <string>

using WideString = std::u16string;
