#include "platform/file_by_name.h"

namespace platform {

std::FILE* OpenFileByName(const std::string& utf8Path, const char* mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

bool ReplaceFileByName(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFileByName(const std::string& utf8Path) { return std::remove(utf8Path.c_str()) == 0; }

}  // namespace platform
