// Linked into the module DLL only: the thread-local storage indices the
// static C++ runtime takes are given back when the module is unloaded.
//
// The runtime's thread library takes one index the first time the module locks
// one of the runtime's mutexes (during every load) and never frees it. Each load
// and unload of the module cost the host process one of its 1088 indices; once
// they were gone, the module's next load ended the process. The runtime's calls
// of TlsAlloc come here instead (the linker points the runtime's import of
// TlsAlloc at PelmoRecordedTlsAlloc) and are recorded; the module's entry point
// frees the recorded indices after the runtime has finished its own unload.
#include <windows.h>

#include "module/runtime_threads.h"

namespace {

using TlsAllocRoutine = DWORD(WINAPI*)();

constexpr LONG kMostRecorded = 16;
DWORD g_recorded[kMostRecorded];
volatile LONG g_recordedCount = 0;

// No function-local statics here: their guards would lock a runtime mutex,
// which comes back to this function.
DWORD WINAPI RecordedTlsAlloc() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto allocate = kernel == nullptr ? nullptr
                                            : reinterpret_cast<TlsAllocRoutine>(
                                                  reinterpret_cast<void*>(GetProcAddress(kernel, "TlsAlloc")));
    const DWORD index = allocate != nullptr ? allocate() : TLS_OUT_OF_INDEXES;
    if (index != TLS_OUT_OF_INDEXES) {
        const LONG slot = InterlockedIncrement(&g_recordedCount) - 1;
        if (slot < kMostRecorded) g_recorded[slot] = index;
    }
    return index;
}

}  // namespace

// What the runtime's import of TlsAlloc resolves to (see module/CMakeLists.txt).
extern "C" {
TlsAllocRoutine PelmoRecordedTlsAlloc = &RecordedTlsAlloc;
}

// The C runtime's own entry point of a DLL, which runs the static constructors
// and DllMain, and after DllMain the static destructors.
extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

// The module's entry point. At an unload by FreeLibrary (not at process exit,
// when the indices go with the process) the runtime is done with its indices
// once its entry point has returned.
extern "C" BOOL WINAPI PelmoModuleEntry(HANDLE instance, DWORD reason, LPVOID reserved) {
    const BOOL result = DllMainCRTStartup(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        const LONG count = g_recordedCount < kMostRecorded ? g_recordedCount : kMostRecorded;
        for (LONG i = 0; i < count; ++i) TlsFree(g_recorded[i]);
        g_recordedCount = 0;
        FreeRuntimeThreadKeys();
    }
    return result;
}
