#pragma once
// Whether the process that loaded the module is Windows Explorer. Windows build only.

// True when the path, lower-cased with CharLowerW, contains "explorer.exe"
// anywhere (not only in the file-name part). A null path is not Explorer.
bool PathNamesExplorer(const wchar_t* path) noexcept;

// Reads the host executable's path (MAX_PATH characters) and applies PathNamesExplorer.
bool HostIsExplorer() noexcept;

// Whether the module's host process is Explorer: set once when the module
// attaches to the process; the button's warning text depends on it.
extern bool g_hostIsExplorer;
