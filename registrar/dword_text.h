#pragma once
// The text of a "D" value as an unsigned 32-bit number. Accepted, with spaces
// or tabs around it: decimal digits with an optional leading '+', or "&H"
// followed by hexadecimal digits, or "&O" followed by octal digits (prefix
// letters in either case); the number must fit in 32 bits. Anything else (an
// empty text, a sign '-', a fraction, a thousands separator, "0x", other
// characters) does not convert. This is the part of the automation library's
// number syntax that registry scripts use; the locale plays no part.
#include <cstdint>

[[nodiscard]] bool ParseDwordText(const char16_t* text, std::uint32_t& value) noexcept;
