#include "KytoFoundation/KFFloatString.h"

#include "Foundation/PlainDecimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace KFFloatStringDetail {
constexpr int kMaxFloatDigits = 9; // enough for any 32-bit float to read back exactly
constexpr int kPlainFormDigits = 6; // %g's default precision: below 1e6 it writes no exponent
constexpr size_t kMaxPlainDecimalLength = 64; // characters; longer numbers go to Qt's reader

// The digits are the fewest that read back; the form is %g's at its default precision or more,
// so 70 is "70" (not "7e+01", which %g writes only at one digit's precision) and 3.4e38 keeps
// its exponent. Trailing zeros vanish, so the wider precision adds no digits.
QString generalForm(float value, int digits)
{
    return QString::number(double(value), 'g', std::max(digits, kPlainFormDigits));
}

// The number in text when it is plain ASCII decimal that the standard reader takes whole, which is
// how archives write every coordinate; nothing otherwise, for Qt's reader to decide. Qt's reader
// costs thousands of instructions a number, and a document holds a number for every point.
std::optional<double> plainDecimal(QStringView text)
{
    // Nearly every archived coordinate is a short decimal with an optional minus sign: read in
    // place, where even from_chars would first need the text narrowed.
    const char16_t* units = text.utf16();
    const char16_t* unitsEnd = units + text.size();
    const bool negative = units < unitsEnd && *units == u'-';
    const char16_t* digits = units + (negative ? 1 : 0);
    if (digits < unitsEnd && *digits >= u'0' && *digits <= u'9') {
        double value = 0;
        if (PlainDecimal::read(digits, unitsEnd, value) == unitsEnd)
            return negative ? -value : value;
    }
    std::array<char, kMaxPlainDecimalLength> ascii;
    if (text.isEmpty() || text.size() > qsizetype(ascii.size()))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return std::nullopt;
        ascii[size_t(i)] = char(c);
    }
    const char* end = ascii.data() + text.size();
    double d = 0;
    const auto [stop, error] = std::from_chars(ascii.data(), end, d, std::chars_format::general);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return d;
}
} // namespace KFFloatStringDetail

QString KFShortestFloatString(float value)
{
    using namespace KFFloatStringDetail;
    if (value == 0.0f)
        return QStringLiteral("0");
    for (int digits = 1; digits < kMaxFloatDigits; ++digits) {
        if (float(QString::number(double(value), 'g', digits).toDouble()) == value)
            return generalForm(value, digits);
    }
    return generalForm(value, kMaxFloatDigits);
}

bool KFFloatFromString(QStringView text, float* value)
{
    using namespace KFFloatStringDetail;
    text = text.trimmed();
    std::optional<double> d = plainDecimal(text);
    if (!d) {
        bool ok = false;
        d = text.toDouble(&ok);
        if (!ok)
            return false;
    }
    // Checked before narrowing: converting a double beyond the float range is undefined. A number
    // above the largest float by less than half its last step still rounds to it, and is how the
    // shortest form writes it ("3.4028235e+38"), so it reads back as that float.
    constexpr double kLargest = double(std::numeric_limits<float>::max());
    constexpr double kHalfLastStep = 0x1p103; // the float step at the top of the range is 2^104
    if (!std::isfinite(*d) || std::abs(*d) >= kLargest + kHalfLastStep)
        return false;
    if (std::abs(*d) > kLargest)
        *value = *d > 0 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    else
        *value = float(*d);
    return true;
}
