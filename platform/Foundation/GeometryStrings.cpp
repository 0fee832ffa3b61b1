#include "Foundation/GeometryStrings.h"

#include <array>
#include <charconv>

namespace GeometryStringsDetail {

constexpr int kSignificantDigits = 6; // printf's %g

// %g without the C library's locale: the decimal separator is always '.'.
QString formatNumber(double value)
{
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                   kSignificantDigits);
    return QString::fromLatin1(buffer, end - buffer);
}

// The first N numbers of the text, in order; 0 for each one the text lacks.
template <size_t N>
std::array<double, N> scanNumbers(QStringView text)
{
    std::array<double, N> values{};
    const QByteArray latin = text.toLatin1();
    const char* p = latin.constData();
    const char* end = p + latin.size();
    size_t found = 0;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (p < end && found < N) {
        const char* start = p;
        bool negative = false;
        if (*start == '-' || *start == '+') {
            negative = *start == '-';
            ++start;
        }
        if (start < end && (isDigit(*start) || (*start == '.' && start + 1 < end && isDigit(start[1])))) {
            double value = 0;
            auto [next, ec] = std::from_chars(start, end, value);
            if (ec == std::errc() || ec == std::errc::result_out_of_range) {
                values[found++] = negative ? -value : value;
                p = next;
                continue;
            }
        }
        ++p;
    }
    return values;
}

} // namespace GeometryStringsDetail

QString stringFromPoint(QPointF point)
{
    using GeometryStringsDetail::formatNumber;
    return QLatin1Char('{') + formatNumber(point.x()) + QLatin1String(", ") + formatNumber(point.y()) +
           QLatin1Char('}');
}

QString stringFromSize(QSizeF size)
{
    return stringFromPoint(QPointF(size.width(), size.height()));
}

QString stringFromRect(const QRectF& rect)
{
    return QLatin1Char('{') + stringFromPoint(rect.topLeft()) + QLatin1String(", ") +
           stringFromSize(rect.size()) + QLatin1Char('}');
}

QPointF pointFromString(QStringView text)
{
    const auto v = GeometryStringsDetail::scanNumbers<2>(text);
    return QPointF(v[0], v[1]);
}

QSizeF sizeFromString(QStringView text)
{
    const auto v = GeometryStringsDetail::scanNumbers<2>(text);
    return QSizeF(v[0], v[1]);
}

QRectF rectFromString(QStringView text)
{
    const auto v = GeometryStringsDetail::scanNumbers<4>(text);
    return QRectF(v[0], v[1], v[2], v[3]);
}
