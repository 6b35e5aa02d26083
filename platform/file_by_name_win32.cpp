#include "platform/file_by_name.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

namespace platform {

namespace {

// The UTF-16 name; false (errno ENAMETOOLONG) when it is too long to convert.
bool WideName(const std::string& utf8Path, std::wstring& path) {
    if (utf8Path.size() > static_cast<std::size_t>(INT_MAX)) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int length = static_cast<int>(utf8Path.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), length, nullptr, 0);
    path.assign(units > 0 ? static_cast<std::size_t>(units) : 0, L'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), length, &path[0], units);
    return true;
}

}  // namespace

std::FILE* OpenFileByName(const std::string& utf8Path, const char* mode) {
    std::wstring path;
    if (!WideName(utf8Path, path)) return nullptr;
    std::wstring wideMode;
    for (const char* p = mode; *p != 0; ++p) wideMode.push_back(static_cast<wchar_t>(*p));
    return _wfopen(path.c_str(), wideMode.c_str());
}

bool ReplaceFileByName(const std::string& from, const std::string& to) {
    std::wstring wideFrom, wideTo;
    return WideName(from, wideFrom) && WideName(to, wideTo) &&
           MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveFileByName(const std::string& utf8Path) {
    std::wstring path;
    return WideName(utf8Path, path) && DeleteFileW(path.c_str()) != 0;
}

}  // namespace platform
