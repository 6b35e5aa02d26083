#pragma once
// Result codes for portable code, which sees no Windows header. The values are
// the platform's; the names avoid its macros so both can meet in one file.
#include <cstdint>

using HResult = std::int32_t;

constexpr HResult kResultOk = 0;                                              // S_OK
constexpr HResult kResultFalse = 1;                                           // S_FALSE
constexpr HResult kResultFail = static_cast<HResult>(0x80004005u);            // E_FAIL
constexpr HResult kResultPointer = static_cast<HResult>(0x80004003u);         // E_POINTER
constexpr HResult kResultOutOfMemory = static_cast<HResult>(0x8007000Eu);     // E_OUTOFMEMORY
constexpr HResult kResultInvalidArg = static_cast<HResult>(0x80070057u);      // E_INVALIDARG
constexpr HResult kResultDispException = static_cast<HResult>(0x80020009u);   // DISP_E_EXCEPTION

constexpr bool Succeeded(HResult hr) { return hr >= 0; }
constexpr bool Failed(HResult hr) { return hr < 0; }

// HRESULT_FROM_WIN32: 0 stays 0, a Win32 code gets the failure bit and FACILITY_WIN32.
constexpr HResult HResultFromWin32(std::uint32_t error) {
    return error == 0 ? kResultOk
                      : static_cast<HResult>((error & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}
