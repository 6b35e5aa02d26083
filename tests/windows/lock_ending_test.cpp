// The catalogue's reader/writer lock where its threads end without leaving it:
// a process that exits while readers are inside a module's lock of static
// storage duration, and a reader ended from outside before the lock goes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "localization/read_write_lock.h"
#include "platform/sleep.h"
#include "tests/windows/module_test_support.h"

namespace {

std::string ReadWitness(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    char buffer[64] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof(buffer) - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}

// ExitProcess ends the readers wherever they are, then runs the module's static
// destructors, the lock's among them: every run ends, and the witness destroyed
// after the lock shows that its destructor returned without waiting.
TEST(LockEnding, AProcessEndingWhileReadersAreInsideAModulesLockEnds) {
    constexpr int kRuns = 20;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring witness =
        std::wstring(temp) + L"pelmo-exit-witness-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring program = L"\"" + module_test::ProgramFolder() + L"exit_probe_program.exe\"";
    SetEnvironmentVariableW(L"PELMO_EXIT_WITNESS", witness.c_str());
    for (int run = 0; run < kRuns; ++run) {
        DeleteFileW(witness.c_str());
        const int code = module_test::RunProcess(program, 20000);
        const std::string witnessed = ReadWitness(witness);
        EXPECT_EQ(code, 7) << "run " << run << " (-1: did not end within 20 s)";
        EXPECT_EQ(witnessed, "waits=0") << "run " << run << " (empty: the lock's destructor never returned)";
        if (code != 7 || witnessed != "waits=0") break;
    }
    SetEnvironmentVariableW(L"PELMO_EXIT_WITNESS", nullptr);
    DeleteFileW(witness.c_str());
}

std::atomic<int> g_longSleeps{0};
void CountLongSleeps(std::uint32_t milliseconds) {
    if (milliseconds >= 100) ++g_longSleeps;
}

DWORD WINAPI ReadForever(void* lock) {
    for (;;) ReadWriteLockGuard hold(*static_cast<ReadWriteLock*>(lock), LockMode::Read);
}

DWORD WINAPI Destroy(void* lock) {
    delete static_cast<ReadWriteLock*>(lock);
    return 0;
}

// A reader ended from outside between raising and lowering the lock's mark
// leaves it raised: destroying the lock then waits, but not for ever.
TEST(LockEnding, DestroyingALockWhoseReaderWasEndedInsideEnds) {
    const platform::SleepObserver previous = platform::SetSleepObserver(&CountLongSleeps);
    bool waited = false;
    for (int attempt = 0; attempt < 20 && !waited; ++attempt) {
        ReadWriteLock* lock = new ReadWriteLock;
        HANDLE reader = CreateThread(nullptr, 0, ReadForever, lock, 0, nullptr);
        ASSERT_NE(reader, nullptr);
        Sleep(10);
        TerminateThread(reader, 0);
        WaitForSingleObject(reader, 5000);
        CloseHandle(reader);
        g_longSleeps = 0;
        HANDLE destroyer = CreateThread(nullptr, 0, Destroy, lock, 0, nullptr);
        ASSERT_NE(destroyer, nullptr);
        const DWORD waitResult = WaitForSingleObject(destroyer, 20000);
        CloseHandle(destroyer);
        ASSERT_EQ(waitResult, WAIT_OBJECT_0) << "the destruction did not end within 20 s";
        waited = g_longSleeps > 0;
    }
    platform::SetSleepObserver(previous);
    EXPECT_TRUE(waited) << "no reader was ended inside the lock in 20 attempts";
    EXPECT_LE(g_longSleeps, 20);
}

}  // namespace
