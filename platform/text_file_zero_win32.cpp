#include "platform/text_file.h"

namespace platform {
namespace {

// Whether any of the kBlock bytes at `at` is zero, in a form compilers turn
// into vector compares: the compare masks are ORed bytewise, with no branch
// inside the block.
constexpr std::size_t kBlock = 64;
bool BlockHoldsZero(const unsigned char* at) {
    unsigned char any = 0;
    for (std::size_t k = 0; k < kBlock; ++k) any |= static_cast<unsigned char>(-static_cast<unsigned char>(at[k] == 0));
    return any != 0;
}

}  // namespace

std::size_t BytesBeforeZero(const char* bytes, std::size_t count) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (count - i >= kBlock && !BlockHoldsZero(at + i)) i += kBlock;
    while (i < count && at[i] != 0) ++i;
    return i;
}

}  // namespace platform
