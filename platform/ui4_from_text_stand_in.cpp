#include "platform/ui4_from_text.h"

namespace platform {

namespace {

bool IsSpace(char16_t u) { return u == u' ' || u == u'\t'; }

int DigitValue(char16_t u, unsigned base) {
    int d = -1;
    if (u >= u'0' && u <= u'9') d = u - u'0';
    else if (u >= u'a' && u <= u'f') d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F') d = u - u'A' + 10;
    return (d >= 0 && static_cast<unsigned>(d) < base) ? d : -1;
}

}  // namespace

bool Ui4FromTextStandIn(const char16_t* p, std::uint32_t& value) {
    while (IsSpace(*p)) ++p;
    unsigned base = 10;
    if (*p == u'&' && (p[1] == u'H' || p[1] == u'h')) {
        base = 16;
        p += 2;
    } else if (*p == u'&' && (p[1] == u'O' || p[1] == u'o')) {
        base = 8;
        p += 2;
    } else if (*p == u'+') {
        ++p;
    }
    std::uint64_t number = 0;
    int digits = 0;
    for (int d; (d = DigitValue(*p, base)) >= 0; ++p, ++digits) {
        number = number * base + static_cast<unsigned>(d);
        if (number > 0xFFFFFFFFull) return false;
    }
    while (IsSpace(*p)) ++p;
    if (digits == 0 || *p != 0) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

}  // namespace platform
