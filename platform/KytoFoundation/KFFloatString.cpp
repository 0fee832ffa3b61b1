#include "KytoFoundation/KFFloatString.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KFFloatStringDetail {
constexpr int kMaxFloatDigits = 9; // enough for any 32-bit float to read back exactly
constexpr int kPlainFormDigits = 6; // %g's default precision: below 1e6 it writes no exponent

// The digits are the fewest that read back; the form is %g's at its default precision or more,
// so 70 is "70" (not "7e+01", which %g writes only at one digit's precision) and 3.4e38 keeps
// its exponent. Trailing zeros vanish, so the wider precision adds no digits.
QString generalForm(float value, int digits)
{
    return QString::number(double(value), 'g', std::max(digits, kPlainFormDigits));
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

bool KFFloatFromString(const QString& text, float* value)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    // Checked before narrowing: converting a double beyond the float range is undefined.
    if (!ok || !std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max()))
        return false;
    *value = float(d);
    return true;
}
