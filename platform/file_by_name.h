#pragma once
// A C stream on a file named in UTF-8, as the tool's arguments are. Win32:
// _wfopen with the UTF-16 name, so a name opens whatever the ANSI code page
// holds of it. Host: fopen.
#include <cstdio>
#include <string>

namespace platform {

// As fopen: null with errno set when the file does not open.
std::FILE* OpenFileByName(const std::string& utf8Path, const char* mode);

// `from` renamed to `to`, replacing a file there. False when it fails.
bool ReplaceFileByName(const std::string& from, const std::string& to);

// The file deleted; false when it cannot be.
bool RemoveFileByName(const std::string& utf8Path);

}  // namespace platform
