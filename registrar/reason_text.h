#pragma once
// A diagnostic's text put together in a fixed buffer, without allocating: the
// pieces appended in order, a number in decimal. A text longer than the room
// is cut off at the room.
#include <cstddef>
#include <cstdint>

template <std::size_t Units>
class ReasonText {
public:
    ReasonText() { units_[0] = 0; }
    ReasonText& Append(const char16_t* text) {
        for (; *text != 0 && length_ < Units; ++text) units_[length_++] = *text;
        units_[length_] = 0;
        return *this;
    }
    // "'TEXT'"
    ReasonText& AppendQuoted(const char16_t* text) { return Append(u"'").Append(text).Append(u"'"); }
    ReasonText& AppendDecimal(std::uint32_t value) {
        char16_t digits[11];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && length_ < Units) units_[length_++] = digits[--count];
        units_[length_] = 0;
        return *this;
    }
    const char16_t* c_str() const { return units_; }

private:
    char16_t units_[Units + 1];
    std::size_t length_ = 0;
};
