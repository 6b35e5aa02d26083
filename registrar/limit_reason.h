#pragma once
// A failure reason that names a limit, built at compile time from the constant
// that defines the limit, so a text never repeats the number:
//   constexpr auto kTooDeep = LimitReason<kMaxBlockDepth>(u"nested deeper than ", u" levels");
//   kTooDeep.text is u"nested deeper than 512 levels".
#include <cstddef>

constexpr std::size_t DecimalDigits(std::size_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

template <std::size_t Units>
struct LimitReasonText {
    char16_t text[Units] = {};
};

template <std::size_t Limit, std::size_t BeforeUnits, std::size_t AfterUnits>
constexpr LimitReasonText<BeforeUnits - 1 + DecimalDigits(Limit) + AfterUnits> LimitReason(
    const char16_t (&before)[BeforeUnits], const char16_t (&after)[AfterUnits]) {
    LimitReasonText<BeforeUnits - 1 + DecimalDigits(Limit) + AfterUnits> reason;
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < BeforeUnits; ++i) reason.text[at++] = before[i];
    std::size_t value = Limit;
    for (std::size_t i = DecimalDigits(Limit); i != 0; --i) {
        reason.text[at + i - 1] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
    }
    at += DecimalDigits(Limit);
    for (std::size_t i = 0; i < AfterUnits; ++i) reason.text[at++] = after[i];
    return reason;
}
