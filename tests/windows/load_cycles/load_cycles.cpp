// Loads and unloads a DLL many times, as a host that creates and releases a
// button now and then does, and tells what the cycles left behind: handles
// (a new handle takes the lowest free slot), thread-local storage indices
// (likewise) and committed private memory, after a few warm-up cycles and at
// the end. Usage: load_cycles DLL CYCLES [--button]
// With --button each cycle also takes the class object of PelmoBtn, creates
// a button and releases both. CoFreeUnusedLibraries runs between cycles.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "pelmo_identity.h"

namespace {

constexpr int kWarmUpCycles = 10;

ULONG_PTR LowestFreeHandle() {
    const HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(probe);
    return reinterpret_cast<ULONG_PTR>(probe);
}

DWORD LowestFreeTlsIndex() {
    const DWORD index = TlsAlloc();
    TlsFree(index);
    return index;
}

// Committed private memory of the process, in bytes.
unsigned long long PrivateBytes() {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (const char* p = nullptr; VirtualQuery(p, &info, sizeof(info)) == sizeof(info);
         p = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < p) break;
    }
    return total;
}

// Bytes in use in the process heap (where msvcrt's malloc takes its blocks).
unsigned long long HeapBytesInUse() {
    const HANDLE heap = GetProcessHeap();
    unsigned long long total = 0;
    if (!HeapLock(heap)) return 0;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) total += entry.cbData;
    }
    HeapUnlock(heap);
    return total;
}

bool Cycle(const wchar_t* dll, bool button) {
    const HMODULE module = LoadLibraryW(dll);
    if (module == nullptr) return false;
    if (button) {
        using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
        const auto get = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        const CLSID clsid = PELMO_CLSID_PELMOBTN;
        IClassFactory* factory = nullptr;
        if (get == nullptr || FAILED(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return false;
        IUnknown* object = nullptr;
        const HRESULT created = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (SUCCEEDED(created)) object->Release();
        factory->Release();
        if (FAILED(created)) return false;
    }
    return FreeLibrary(module) != FALSE;
}

struct Mark {
    ULONG_PTR handle;
    DWORD tls;
    unsigned long long memory;
    unsigned long long heap;
};
Mark Now() { return {LowestFreeHandle(), LowestFreeTlsIndex(), PrivateBytes(), HeapBytesInUse()}; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: load_cycles DLL CYCLES [--button]\n", stderr);
        return 2;
    }
    const wchar_t* dll = argv[1];
    const long cycles = std::wcstol(argv[2], nullptr, 10);
    bool button = false, nothingLeft = false;
    for (int i = 3; i < argc; ++i) {
        button = button || std::wcscmp(argv[i], L"--button") == 0;
        nothingLeft = nothingLeft || std::wcscmp(argv[i], L"--nothing-left") == 0;
    }
    if (cycles <= kWarmUpCycles) {
        std::fputs("CYCLES must be more than the warm-up cycles\n", stderr);
        return 2;
    }
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Mark start{};
    for (long i = 0; i < cycles; ++i) {
        if (i == kWarmUpCycles) start = Now();
        if (!Cycle(dll, button)) {
            std::printf("cycle %ld failed\n", i);
            return 1;
        }
        CoFreeUnusedLibraries();
    }
    const Mark end = Now();
    const long measured = cycles - kWarmUpCycles;
    const long long memory = static_cast<long long>(end.memory) - static_cast<long long>(start.memory);
    const long long heap = static_cast<long long>(end.heap) - static_cast<long long>(start.heap);
    std::printf("%ls: %ld cycles after %d: handle slot %+ld, TLS index %+ld, private memory %+lld bytes "
                "(%.1f per cycle), process heap in use %+lld bytes (%.1f per cycle)\n",
                dll, measured, kWarmUpCycles,
                static_cast<long>((static_cast<long long>(end.handle) - static_cast<long long>(start.handle)) / 4),
                static_cast<long>(end.tls) - static_cast<long>(start.tls), memory,
                static_cast<double>(memory) / static_cast<double>(measured), heap,
                static_cast<double>(heap) / static_cast<double>(measured));
    const bool left = end.handle != start.handle || end.tls != start.tls || memory != 0 || heap != 0;
    if (nothingLeft && left) std::printf("FAIL: the cycles left something behind\n");
    std::fflush(stdout);
    CoUninitialize();
    ExitProcess(nothingLeft && left ? 1 : 0);
}
