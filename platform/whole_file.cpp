#include "platform/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    int reason = errno;
    std::string read;
    if (file != nullptr) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) read.append(buffer, got);
        reason = errno;  // a directory opens, and its first read fails
        const bool failed = std::ferror(file) != 0;
        if (!standardInput) std::fclose(file);
        if (!failed) {
            bytes.swap(read);
            return true;
        }
    }
    error = "cannot read '" + path + "': " + std::strerror(reason);
    return false;
}
