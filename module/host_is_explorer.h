#pragma once
// True when the path, lower-cased with CharLowerW, contains "explorer.exe"
// anywhere (not only in the file-name part). A null path is not Explorer.
bool PathNamesExplorer(const wchar_t* path);

// Reads the host executable's path (MAX_PATH characters) and applies PathNamesExplorer.
bool HostIsExplorer();
