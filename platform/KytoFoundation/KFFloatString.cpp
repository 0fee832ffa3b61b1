#include "KytoFoundation/KFFloatString.h"

#include <cmath>
#include <limits>

namespace KFFloatStringDetail {
constexpr int kMaxFloatDigits = 9; // enough for any 32-bit float to read back exactly
} // namespace KFFloatStringDetail

QString KFShortestFloatString(float value)
{
    using namespace KFFloatStringDetail;
    if (value == 0.0f)
        return QStringLiteral("0");
    for (int digits = 1; digits < kMaxFloatDigits; ++digits) {
        const QString s = QString::number(double(value), 'g', digits);
        if (float(s.toDouble()) == value)
            return s;
    }
    return QString::number(double(value), 'g', kMaxFloatDigits);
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
