/*
 * Parses PDF numerals into an integer and a float at once and writes them back as text. scanNumber
 * takes the numeral in one pass, and createWithBytes stores its result in an object whose type
 * decides which of the two forms is written. For reals, truncated derives the integer form and
 * realText the written one.
 */
#include "PDFNumber.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace PDFNumberDetail {

// Digits after the point of a written real; PDF readers hold reals to about five.
constexpr int kRealDecimals = 6;
// Fraction digits past these change no 32-bit float, and would overflow the divisor.
constexpr int kMaxFractionDigits = 18;
// Exponents past this make every value zero or infinite.
constexpr int kMaxExponent = 400;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace PDFNumberDetail

using namespace PDFNumberDetail;

int scanNumber(const char* bytes, uint32_t* offset, uint32_t end, int32_t* intValue, float* floatValue)
{
    uint32_t at = *offset;
    int sign = 1;
    if (at < end && (bytes[at] == '-' || bytes[at] == '+')) {
        sign = bytes[at] == '-' ? -1 : 1;
        ++at;
    }
    // Saturates: a long run of digits must not wrap into a small or negative number.
    int32_t integerPart = 0;
    for (; at < end && isDigit(bytes[at]); ++at) {
        const int digit = bytes[at] - '0';
        // The test comes before the multiplication, so nothing overflows: 214748364 still takes
        // the digit 7 and becomes 2147483647, but the digit 8 saturates. Once saturated, the value
        // stays there while the remaining digits are consumed.
        integerPart = integerPart > (std::numeric_limits<int32_t>::max() - digit) / 10 ? std::numeric_limits<int32_t>::max()
                                                                                       : integerPart * 10 + digit;
    }
    if (at >= end || bytes[at] != '.') {
        *offset = at;
        *intValue = sign * integerPart;
        *floatValue = float(*intValue);
        return 0;
    }
    ++at;
    // The digits are gathered as one whole number and divided once at the end: -12.75 becomes 1275
    // over 100, then takes the sign.
    double value = integerPart;
    double divisor = 1;
    for (int digits = 0; at < end && isDigit(bytes[at]); ++at, ++digits) {
        // Digits past the limit are dropped from the value but still consumed, so that offset ends
        // up behind the whole numeral.
        if (digits < kMaxFractionDigits) {
            value = value * 10 + (bytes[at] - '0');
            divisor *= 10;
        }
    }
    double result = sign * value / divisor;
    // An exponent is looked for only after a point: 1.5e3 gives 1500, while 15e3 stops at the e
    // and reads as the integer 15.
    if (at < end && (bytes[at] == 'e' || bytes[at] == 'E')) {
        ++at;
        int exponentSign = 1;
        if (at < end && (bytes[at] == '-' || bytes[at] == '+')) {
            exponentSign = bytes[at] == '-' ? -1 : 1;
            ++at;
        }
        int exponent = 0;
        // Capping at each digit keeps the intermediate value at 4009 or less, however long the
        // exponent is.
        for (; at < end && isDigit(bytes[at]); ++at)
            exponent = std::min(exponent * 10 + (bytes[at] - '0'), kMaxExponent);
        result *= std::pow(10.0, exponentSign * exponent);
    }
    *offset = at;
    // A 32-bit float holds no infinity a PDF could mean.
    *floatValue = float(std::clamp(result, -double(FLT_MAX), double(FLT_MAX)));
    *intValue = PDFNumber::truncated(*floatValue);
    return 1;
}

PDFNumber::PDFNumber(float value) : m_int(truncated(value)), m_float(std::isfinite(value) ? value : 0.0f), m_type(RealType) {}

Ref<PDFNumber> PDFNumber::createWithBytes(const char* bytes, uint32_t& offset, uint32_t end)
{
    Ref<PDFNumber> number(new PDFNumber);
    // scanNumber fills both value fields directly and advances the caller's offset; its answer, 1
    // or 0, picks the type.
    number->m_type = scanNumber(bytes, &offset, end, &number->m_int, &number->m_float) ? RealType : IntegerType;
    return number;
}

int32_t PDFNumber::truncated(float value)
{
    if (std::isnan(value))
        return 0;
    // As a float the largest int32_t rounds up to 2147483648, the first value that no longer fits.
    // Comparing with >= therefore keeps the cast below within range.
    const float limit = float(std::numeric_limits<int32_t>::max());
    if (value >= limit)
        return std::numeric_limits<int32_t>::max();
    return value <= -limit ? std::numeric_limits<int32_t>::min() : int32_t(value);
}

QByteArray PDFNumber::realText(float value)
{
    if (!std::isfinite(value))
        return "0";
    QByteArray text = QByteArray::number(double(value), 'f', kRealDecimals);
    // The fixed format always has a point here, which stops the trimming before the zeros of the
    // whole part: 100.000000 becomes "100." and then 100, and 0.250000 becomes 0.25.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // A tiny negative such as -0.0000001 is rounded to -0.000000 and trimmed to -0.
    if (text == "-0" || text.isEmpty())
        text = "0";
    return text;
}

int PDFNumber::appendToData(QByteArray& data, int after) const
{
    // Without the space, 12 followed by 7 would read back as 127. Behind a delimiter or white
    // space from the list none is needed.
    if (!isOneOf(after, "[]<>) \r\n"))
        data += ' ';
    data += isReal() ? realText(m_float) : QByteArray::number(m_int);
    return data.back();
}

QVariantMap PDFNumber::debugDictionary() const
{
    QVariantMap dictionary = PDFObject::debugDictionary();
    if (isReal())
        dictionary.insert(QStringLiteral("floatValue"), m_float);
    else
        dictionary.insert(QStringLiteral("intValue"), m_int);
    return dictionary;
}
