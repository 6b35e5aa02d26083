#pragma once
// The Win32 error codes the platform's interfaces answer (0 is success), with
// the values the system gives them, in both builds.
#include <cstdint>

namespace platform {

constexpr std::uint32_t kErrorSuccess = 0;             // ERROR_SUCCESS
constexpr std::uint32_t kErrorFileNotFound = 2;        // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kErrorAccessDenied = 5;        // ERROR_ACCESS_DENIED
constexpr std::uint32_t kErrorInvalidHandle = 6;       // ERROR_INVALID_HANDLE
constexpr std::uint32_t kErrorNotEnoughMemory = 8;     // ERROR_NOT_ENOUGH_MEMORY
constexpr std::uint32_t kErrorInvalidData = 13;        // ERROR_INVALID_DATA
constexpr std::uint32_t kErrorInvalidParameter = 87;   // ERROR_INVALID_PARAMETER
constexpr std::uint32_t kErrorCallNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
constexpr std::uint32_t kErrorBadPathname = 161;       // ERROR_BAD_PATHNAME
constexpr std::uint32_t kErrorMoreData = 234;          // ERROR_MORE_DATA
constexpr std::uint32_t kErrorNoMoreItems = 259;       // ERROR_NO_MORE_ITEMS
constexpr std::uint32_t kErrorKeyDeleted = 1018;       // ERROR_KEY_DELETED

}  // namespace platform
