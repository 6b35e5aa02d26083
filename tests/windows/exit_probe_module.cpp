// A module holding a reader/writer lock of static storage duration, as the
// product module holds its catalogue's, with reader threads taking it in a
// loop. A witness constructed before the lock, so destroyed after it, writes
// the file named by PELMO_EXIT_WITNESS: proof that the lock's destructor
// returned, with the number of its waits of 100 ms ("waits=N").
#include <windows.h>

#include <string>

#include "localization/read_write_lock.h"
#include "platform/sleep.h"

namespace {

volatile LONG g_longSleeps = 0;
void CountLongSleeps(std::uint32_t milliseconds) {
    if (milliseconds >= 100) InterlockedIncrement(&g_longSleeps);
}

class Witness {
public:
    ~Witness() {
        wchar_t path[MAX_PATH] = {};
        if (GetEnvironmentVariableW(L"PELMO_EXIT_WITNESS", path, MAX_PATH) == 0) return;
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        const std::string text = "waits=" + std::to_string(g_longSleeps);
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    }
};

Witness g_witness;
ReadWriteLock g_lock;
volatile LONG g_reads = 0;

DWORD WINAPI ReadForever(void*) {
    for (;;) {
        ReadWriteLockGuard hold(g_lock, LockMode::Read);
        InterlockedIncrement(&g_reads);
    }
}

}  // namespace

// Starts `count` reader threads and returns once they have read a while
// (bounded); the number of reads so far.
extern "C" __declspec(dllexport) LONG StartReaders(int count) {
    platform::SetSleepObserver(&CountLongSleeps);
    for (int i = 0; i < count; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, ReadForever, nullptr, 0, nullptr);
        if (thread != nullptr) CloseHandle(thread);
    }
    const ULONGLONG deadline = GetTickCount64() + 5000;
    while (g_reads < 1000 * count && GetTickCount64() < deadline) Sleep(1);
    return g_reads;
}
