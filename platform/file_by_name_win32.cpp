#include "platform/file_by_name.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

namespace platform {

std::FILE* OpenFileByName(const std::string& utf8Path, const char* mode) {
    if (utf8Path.size() > static_cast<std::size_t>(INT_MAX)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    const int length = static_cast<int>(utf8Path.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), length, nullptr, 0);
    std::wstring path(units > 0 ? static_cast<std::size_t>(units) : 0, L'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), length, &path[0], units);
    std::wstring wideMode;
    for (const char* p = mode; *p != 0; ++p) wideMode.push_back(static_cast<wchar_t>(*p));
    return _wfopen(path.c_str(), wideMode.c_str());
}

}  // namespace platform
