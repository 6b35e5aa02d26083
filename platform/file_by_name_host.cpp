#include "platform/file_by_name.h"

namespace platform {

std::FILE* OpenFileByName(const std::string& utf8Path, const char* mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

}  // namespace platform
