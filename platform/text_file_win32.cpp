#include "platform/text_file.h"

#include <windows.h>

namespace platform {
namespace {
HANDLE Native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

bool SharedReadFile::Open(const WideString& path) {
    Close();
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(file) != FILE_TYPE_DISK) {  // a device or a pipe is no settings file
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool SharedReadFile::Length(std::uint64_t& length) {
    length = 0;
    if (handle_ == -1) return false;
    // One query where seeking to the end and back takes two: the file was
    // just opened, so reading starts at its start either way.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Native(handle_), &size) || size.QuadPart < 0) return false;
    length = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

std::size_t SharedReadFile::Read(void* buffer, std::size_t count) {
    if (handle_ == -1) return 0;
    std::size_t total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const std::size_t left = count - total;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(Native(handle_), bytes + total, chunk, &got, nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

void SharedReadFile::Close() {
    if (handle_ != -1) {
        CloseHandle(Native(handle_));
        handle_ = -1;
    }
}

}  // namespace platform
