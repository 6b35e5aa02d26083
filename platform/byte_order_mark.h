#pragma once
// The byte-order marks a text may begin with, told apart in one place for every
// reader and writer of the tree (the message table, registry scripts, .reg files).
#include <cstddef>
#include <string>

namespace platform {

// The mark as a UTF-16 code unit: a UTF-16 text's first unit when it has one.
constexpr char16_t kByteOrderMarkUnit = 0xFEFF;

enum class ByteOrderMark { None, Utf8, Utf16Le, Utf16Be };

// The mark `size` bytes at `bytes` begin with.
inline ByteOrderMark ByteOrderMarkOf(const unsigned char* bytes, std::size_t size) {
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return ByteOrderMark::Utf8;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return ByteOrderMark::Utf16Le;
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return ByteOrderMark::Utf16Be;
    return ByteOrderMark::None;
}
inline ByteOrderMark ByteOrderMarkOf(const std::string& bytes) {
    return ByteOrderMarkOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The mark's bytes, for a writer and for skipping it: "" for None.
inline std::string ByteOrderMarkBytes(ByteOrderMark mark) {
    switch (mark) {
        case ByteOrderMark::Utf8: return "\xEF\xBB\xBF";
        case ByteOrderMark::Utf16Le: return "\xFF\xFE";
        case ByteOrderMark::Utf16Be: return "\xFE\xFF";
        default: return "";
    }
}

}  // namespace platform
