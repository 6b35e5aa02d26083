#pragma once
// The text of a registry script's "D" value as an unsigned 32-bit number, as
// the automation library converts it (VarUI4FromStr with locale 0 and no flags).
// Win32: that function. Host: Ui4FromTextStandIn. False, with `value`
// untouched, when the text does not convert.
#include <cstdint>

namespace platform {

[[nodiscard]] bool Ui4FromText(const char16_t* text, std::uint32_t& value);

// The host's stand-in for VarUI4FromStr, built in both builds so that a
// Windows test runs one table through both. Accepted, with spaces or tabs
// around it: decimal digits with an optional leading '+', or "&H" followed by
// hexadecimal digits, or "&O" followed by octal digits (prefix letters in
// either case); the number must fit in 32 bits. Anything else does not convert.
// Where VarUI4FromStr answers differently (it reads numbers as the user's
// locale writes them, then rounds to an integer):
// - a fraction converts, rounded half to even: "1.5" and "2.5" give 2, "5."
//   gives 5, ".5" gives 0, "4294967295.4" gives 4294967295; refused here;
// - an exponent converts: "1e3" gives 1000, "1E+2" 100, "1e-1" 0; refused here;
// - the locale's thousands separator is skipped wherever it stands: "1,000"
//   gives 1000 and "1,00" 100; refused here;
// - a minus sign on zero converts: "-0" and "- 0" give 0; refused here (any
//   other negative number overflows there and is refused by both);
// - the locale's currency symbol is skipped: "$5" gives 5; refused here.
// Both refuse an empty text, numbers past 32 bits, "0x" prefixes, "&B",
// digits of another base, and other characters ("12a", "1 2", "(5)").
[[nodiscard]] bool Ui4FromTextStandIn(const char16_t* text, std::uint32_t& value);

}  // namespace platform
