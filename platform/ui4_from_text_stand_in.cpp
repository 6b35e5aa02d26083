#include "platform/ui4_from_text.h"

#include <string>

namespace platform {

namespace {

constexpr char16_t kCurrencySign = 0x00A4;  // the invariant locale's

bool IsSpace(char16_t u) { return u == u' ' || u == u'\t'; }
bool IsDigit(char16_t u) { return u >= u'0' && u <= u'9'; }

int DigitValue(char16_t u, unsigned base) {
    int d = -1;
    if (u >= u'0' && u <= u'9') d = u - u'0';
    else if (u >= u'a' && u <= u'f') d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F') d = u - u'A' + 10;
    return (d >= 0 && static_cast<unsigned>(d) < base) ? d : -1;
}

const char16_t* SkipSpaces(const char16_t* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// "&H..." or "&O...": whole digits only.
bool ConvertPrefixed(const char16_t* p, unsigned base, std::uint32_t& value) {
    std::uint64_t number = 0;
    int digits = 0;
    for (int d; (d = DigitValue(*p, base)) >= 0; ++p, ++digits) {
        number = number * base + static_cast<unsigned>(d);
        if (number > 0xFFFFFFFFull) return false;
    }
    if (digits == 0 || *SkipSpaces(p) != 0) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

}  // namespace

bool Ui4FromTextStandIn(const char16_t* p, std::uint32_t& value) {
    p = SkipSpaces(p);
    if (*p == u'&' && (p[1] == u'H' || p[1] == u'h')) return ConvertPrefixed(p + 2, 16, value);
    if (*p == u'&' && (p[1] == u'O' || p[1] == u'o')) return ConvertPrefixed(p + 2, 8, value);

    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        p = SkipSpaces(p + 1);
    }
    if (*p == kCurrencySign) ++p;
    // The digits without separators and where the decimal point falls in them.
    std::string digits;
    std::size_t integerDigits = 0;
    for (; IsDigit(*p) || (*p == u',' && !digits.empty()); ++p) {
        if (*p != u',') digits += static_cast<char>(*p);
    }
    integerDigits = digits.size();
    if (*p == u'.') {
        for (++p; IsDigit(*p); ++p) digits += static_cast<char>(*p);
    }
    if (digits.empty()) return false;
    long exponent = 0;
    if (*p == u'e' || *p == u'E') {
        ++p;
        bool exponentNegative = false;
        if (*p == u'+' || *p == u'-') exponentNegative = *p++ == u'-';
        if (!IsDigit(*p)) return false;
        for (; IsDigit(*p); ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - u'0');
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (*SkipSpaces(p) != 0) return false;

    // The point moves by the exponent; digits before it are the whole part,
    // the rest decides the rounding.
    const long point = static_cast<long>(integerDigits) + exponent;
    std::uint64_t whole = 0;
    for (long i = 0; i < point; ++i) {
        const int d = i < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(i)] - '0' : 0;
        whole = whole * 10 + static_cast<unsigned>(d);
        if (whole > 0xFFFFFFFFull) return false;
    }
    const std::size_t firstFraction = point > 0 ? static_cast<std::size_t>(point) : 0;
    // Rounding, half to even: a first fraction digit of 5 rounds up only when
    // a non-zero digit follows or the whole part is odd.
    if (point >= 0 && firstFraction < digits.size()) {
        const char first = digits[firstFraction];
        const bool moreAfterFirst = digits.find_first_not_of('0', firstFraction + 1) != std::string::npos;
        if (first > '5' || (first == '5' && (moreAfterFirst || whole % 2 == 1))) ++whole;
    }
    // A point before all digits (point < 0) leaves less than a tenth: 0.
    if (whole > 0xFFFFFFFFull) return false;
    if (negative && whole != 0) return false;
    value = static_cast<std::uint32_t>(whole);
    return true;
}

}  // namespace platform
