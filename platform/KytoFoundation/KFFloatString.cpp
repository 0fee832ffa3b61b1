#include "KytoFoundation/KFFloatString.h"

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
