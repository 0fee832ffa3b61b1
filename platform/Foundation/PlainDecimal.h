#pragma once
// The form archives write every coordinate in, "[-]digits[.digits]", read straight from UTF-16
// text. Readers try it first and leave every other form (exponents, a '+' sign, long mantissas)
// to the general decimal reader, which gives the same value for this form at many times the cost.
#include <QChar>

#include <cstdint>

namespace PlainDecimal {

// Up to this many digits the mantissa is below 2^53: the mantissa and the power of ten are exact
// doubles, so one division rounds the value correctly, as the standard reader does.
constexpr int kExactDigits = 15;
inline constexpr double kPowersOfTen[kExactDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Reads the number at p and moves p past it; false, with p anywhere, where the text there is not
// of the plain form.
[[gnu::always_inline]] inline bool read(const QChar*& p, const QChar* end, double* value)
{
    const auto isDigit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    const bool negative = p < end && *p == u'-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    for (; p < end && isDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + std::uint64_t(p->unicode() - u'0');
    if (digits == 0)
        return false;
    if (p < end && *p == u'.') {
        for (++p; p < end && isDigit(*p); ++p, ++fractionDigits)
            mantissa = mantissa * 10 + std::uint64_t(p->unicode() - u'0');
        if (fractionDigits == 0)
            return false;
        digits += fractionDigits;
    }
    if (digits > kExactDigits)
        return false;
    const double magnitude = double(mantissa) / kPowersOfTen[fractionDigits];
    *value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace PlainDecimal
