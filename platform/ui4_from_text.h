#pragma once
// The text of a registry script's "D" value as an unsigned 32-bit number, as
// the automation library converts it in the invariant locale (VarUI4FromStr
// with LOCALE_INVARIANT and no flags): one number per text, whatever the
// installing user's locale. Win32: that function. Host: Ui4FromTextStandIn.
// False, with `value` untouched, when the text does not convert.
#include <cstdint>

namespace platform {

[[nodiscard]] bool Ui4FromText(const char16_t* text, std::uint32_t& value);

// The host's stand-in for that conversion, built in both builds so that a
// Windows test runs one table through both. Accepted, with spaces or tabs
// around it:
// - "&H" followed by hexadecimal digits, or "&O" followed by octal digits
//   (prefix letters in either case);
// - a decimal number: an optional sign ('+', or '-' when the number rounds to
//   zero) with spaces after it, an optional currency sign U+00A4, digits with
//   ',' (the thousands separator, skipped wherever it stands after a digit),
//   an optional '.' and fraction digits, an optional exponent ('e' or 'E', an
//   optional sign, digits); it is rounded half to even ("1.5" and "2.5" give 2,
//   "1e-1" 0, "1,000" 1000, "1.000" 1).
// The number must fit in 32 bits after rounding. Anything else does not
// convert: an empty text, "0x" prefixes, "&B", digits of another base, another
// currency sign ("$5"), a space inside the digits ("1 000"), other characters.
[[nodiscard]] bool Ui4FromTextStandIn(const char16_t* text, std::uint32_t& value);

}  // namespace platform
