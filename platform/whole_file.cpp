/*
 * Reads or writes a file in one call through C streams in binary mode. Reading gathers blocks in a
 * local string and hands it over only on success, so a failure leaves the caller's bytes alone.
 */
#include "platform/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_by_name.h"

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : platform::OpenFileByName(path, "rb");
    int reason = errno;
    std::string read;
    if (file != nullptr) {
        char buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) read.append(buffer, got);
        reason = errno;  // a directory opens, and its first read fails
        // Both errno and the error flag are taken before fclose, which may change the one and ends
        // the other.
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

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = platform::OpenFileByName(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so that it happens even after a short write; it also flushes buffered
    // bytes, so it can fail too.
    return std::fclose(file) == 0 && written;
}
