#pragma once
// Probes for the places where wine behaves unlike Windows in ways the tests can
// see. Tests keep the Windows expectation and ask a probe where wine differs;
// the list in wine_deviations_test.cpp fails when a deviation disappears (so
// its special case can go) or shows up on Windows.
#include <windows.h>

#include <string>
#include <thread>

namespace wine_deviations {

inline bool RunningOnWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Windows stores a REG_SZ exactly as given; wine appends a terminator to one
// stored without, so three characters no longer fit six bytes.
inline bool RegistryAppendsTerminators() {
    const wchar_t probeKey[] = L"Software\\PelmoWineProbe";  // its own key, removed again
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, probeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    RegSetValueExW(key, L"probe", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 6);
    BYTE data[16];
    DWORD size = sizeof(data);
    RegQueryValueExW(key, L"probe", nullptr, nullptr, data, &size);
    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, probeKey);
    return size != 6;
}

// On Windows a region locked through one handle cannot be read through
// another; wine reads it.
inline bool ReadsIgnoreByteRangeLocks(const std::wstring& path) {
    HANDLE locker = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (locker == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(locker, "x", 1, &written, nullptr);
    OVERLAPPED whole{};
    LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char byte = 0;
    DWORD got = 0;
    const bool read = reader != INVALID_HANDLE_VALUE && ReadFile(reader, &byte, 1, &got, nullptr) && got == 1;
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    UnlockFileEx(locker, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(locker);
    DeleteFileW(path.c_str());
    return read;
}

// Windows' MessageBoxW aligns the text right for MB_RIGHT and reads it right to
// left for MB_RTLREADING; wine 8's shows the box as without them: its text
// control has no SS_RIGHT, neither window WS_EX_RTLREADING, and the text is
// drawn from the left. Needs a display; shows one box of its own.
inline bool MessageBoxIgnoresReadingOrder() {
    LONG_PTR textStyle = 0, exStyles = 0;
    bool seen = false;
    std::thread watcher([&] {
        HWND box = nullptr;
        for (int i = 0; i < 500 && box == nullptr; ++i) {  // 10 s
            box = FindWindowW(L"#32770", L"PelmoWineProbe");
            if (box != nullptr && !IsWindowVisible(box)) box = nullptr;
            if (box == nullptr) Sleep(20);
        }
        if (box == nullptr) return;
        const HWND text = GetDlgItem(box, 0xFFFF);
        textStyle = GetWindowLongPtrW(text, GWL_STYLE);
        exStyles = GetWindowLongPtrW(box, GWL_EXSTYLE) | GetWindowLongPtrW(text, GWL_EXSTYLE);
        seen = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    MessageBoxW(nullptr, L"probe", L"PelmoWineProbe", MB_OK | MB_RTLREADING | MB_RIGHT);
    watcher.join();
    return seen && (textStyle & SS_TYPEMASK) != SS_RIGHT && (exStyles & WS_EX_RTLREADING) == 0;
}

}  // namespace wine_deviations
