/*
 * Implements the shared reader over a POSIX descriptor: Open converts the wide path to UTF-8,
 * accepts only regular files and stores the descriptor that Length, Read and Close then use. The
 * object owns that descriptor; while it is closed, Length fails and Read gives 0.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/utf8.h"

namespace platform {
namespace {

// UTF-16 to UTF-8 (a lone surrogate becomes U+FFFD), with '\' as '/'.
std::string HostPath(const WideString& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Moves i onto the second unit of a pair, so the loop's increment then steps past the
        // whole pair.
        std::uint32_t c = CodePointAt(path, i);
        if (IsSurrogate(c)) c = 0xFFFD;
        if (c == u'\\') c = u'/';
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace

bool SharedReadFile::Open(const WideString& path) {
    Close();
    const std::string hostPath = HostPath(path);
    // c_str() would end at an embedded zero and open a different, shorter path.
    if (hostPath.find('\0') != std::string::npos) return false;
    // O_NONBLOCK so that a FIFO does not hang the open; cleared again below.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {  // a directory reads as nothing sensible
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle_ = fd;
    return true;
}

bool SharedReadFile::Length(std::uint64_t& length) {
    length = 0;
    if (handle_ == -1) return false;
    const int fd = static_cast<int>(handle_);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    // Finding the end moved the file offset, so it goes back to 0 for the reads that follow.
    if (end < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

std::size_t SharedReadFile::Read(void* buffer, std::size_t count) {
    if (handle_ == -1) return 0;
    const int fd = static_cast<int>(handle_);
    std::size_t total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (total < count) {
        const std::size_t left = count - total;
        const ssize_t got = ::read(fd, bytes + total, left > (1u << 30) ? (1u << 30) : left);
        // A signal that arrived before any byte was read is not an error, so the read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void SharedReadFile::Close() {
    if (handle_ != -1) {
        ::close(static_cast<int>(handle_));
        // Keeps a second Close, such as the destructor's, from closing a descriptor number that
        // has since been reused.
        handle_ = -1;
    }
}

}  // namespace platform
