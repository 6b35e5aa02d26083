#include "platform/host_is_explorer.h"

#include <windows.h>

#include <cwchar>

bool g_hostIsExplorer = false;

bool PathNamesExplorer(const wchar_t* path) noexcept {
    if (path == nullptr) return false;
    wchar_t lowered[MAX_PATH];
    const std::size_t length = wcsnlen(path, MAX_PATH - 1);
    wmemcpy(lowered, path, length);
    lowered[length] = L'\0';
    CharLowerW(lowered);
    return wcsstr(lowered, L"explorer.exe") != nullptr;
}

bool HostIsExplorer() noexcept {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // No path (or a truncated one that may not be terminated on older systems):
    // not Explorer.
    if (length == 0 || length >= MAX_PATH) return false;
    return PathNamesExplorer(path);
}
