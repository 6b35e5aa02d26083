#include "platform/text_file.h"

#include <cstring>

namespace platform {

// The C library's byte scan: on the host nothing portable is faster.
std::size_t BytesBeforeZero(const char* bytes, std::size_t count) {
    const void* zero = count == 0 ? nullptr : std::memchr(bytes, 0, count);
    return zero == nullptr ? count : static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
}

}  // namespace platform
