#pragma once
// The plain decimals that archives write for coordinates ("12", "-0.5", ".25", "3."), read without
// the general reader: most numbers a document holds are of this form, and the general reader costs
// several times as much for each.
#include <cstdint>

namespace PlainDecimal {

// Plain decimals of at most this many digits have a mantissa below 2^53, so the mantissa and the
// power of ten are exact doubles and one division rounds the value correctly, as from_chars does.
constexpr int kExactDigits = 15;
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Reads digits with an optional fraction from start, without a sign; returns where the number
// ends, or null where it is not of that plain form (an exponent follows, or there are too many
// digits) and the general reader must decide. Unit is char or char16_t.
template <typename Unit>
const Unit* read(const Unit* start, const Unit* end, double& value)
{
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    const Unit* p = start;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
        mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    }
    if (digits > kExactDigits || (p < end && (*p == 'e' || *p == 'E')))
        return nullptr;
    value = double(mantissa) / kExactPowersOfTen[fractionDigits];
    return p;
}

} // namespace PlainDecimal
