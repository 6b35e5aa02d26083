#pragma once
// A file opened for binary reading while other processes may hold it open for
// reading and writing. Win32: CreateFileW sharing read and write. Host: open(2);
// the Windows separator '\' in a path stands for '/'.
#include <cstddef>
#include <cstdint>

#include "platform/wide_string.h"

namespace platform {

class SharedReadFile {
public:
    SharedReadFile() = default;
    ~SharedReadFile() { Close(); }
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;

    // False when the file is missing, locked against reading, not a regular
    // file (a directory, say) or cannot be opened for any other reason.
    [[nodiscard]] bool Open(const WideString& path);

    // The length in bytes; reading goes on from the start. False when the
    // length cannot be found.
    [[nodiscard]] bool Length(std::uint64_t& length);

    // Reads up to `count` bytes; the number read, short at the end of the file
    // or on a read error.
    [[nodiscard]] std::size_t Read(void* buffer, std::size_t count);

    void Close();

private:
    std::intptr_t handle_ = -1;  // a HANDLE on Win32, a descriptor on the host; -1 when closed
};

// The number of bytes before the first zero byte of bytes[0..count), count
// when none is zero: where a text read from a file ends. The host build asks
// the C library's memchr; the Win32 build tests blocks of bytes itself (the
// Windows runtime's memchr is slow).
std::size_t BytesBeforeZero(const char* bytes, std::size_t count);

}  // namespace platform
