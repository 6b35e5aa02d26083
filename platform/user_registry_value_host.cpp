/*
 * Answers every query with "not found" and a byte count of 0, leaving buffer and type untouched.
 */
#include "platform/user_registry_value.h"

namespace platform {

std::uint32_t ReadUserRegistryValue(const char16_t*, const char16_t*, unsigned char*, std::uint32_t& byteCount,
                                    std::uint32_t&) {
    byteCount = 0;
    return kErrorFileNotFound;
}

}  // namespace platform
