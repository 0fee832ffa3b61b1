#include "Foundation/GeometryStrings.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace GeometryStringsDetail {

constexpr int kSignificantDigits = 6; // printf's %g
constexpr qsizetype kStackNarrowing = 96; // characters: "{{x, y}, {w, h}}" at full precision and more

// %g without the C library's locale: the decimal separator is always '.'.
QString formatNumber(double value)
{
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                   kSignificantDigits);
    return QString::fromLatin1(buffer, end - buffer);
}

// Plain decimals of at most this many digits have a mantissa below 2^53, so the mantissa and the
// power of ten are exact doubles and one division rounds the value correctly, as from_chars does.
constexpr int kExactDecimalDigits = 15;
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Reads digits with an optional fraction ("12", "0.5", ".25", "3.") from start; returns where
// the number ends, or null where it is not of that plain form (an exponent, too many digits),
// which from_chars then reads.
const char* readPlainDecimal(const char* start, const char* end, double& value)
{
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    const char* p = start;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
        mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + std::uint64_t(*p - '0');
    }
    if (digits > kExactDecimalDigits || (p < end && (*p == 'e' || *p == 'E')))
        return nullptr;
    value = double(mantissa) / kExactPowersOfTen[fractionDigits];
    return p;
}

// The first N numbers of the text, in order; 0 for each one the text lacks.
template <size_t N>
std::array<double, N> scanNumbers(QStringView text)
{
    std::array<double, N> values{};
    // Archived geometry strings are short: they are narrowed on the stack, as toLatin1 would
    // narrow them (a character beyond Latin-1 becomes '?'), without a heap copy per string.
    QVarLengthArray<char, kStackNarrowing> narrow(text.size());
    std::transform(text.begin(), text.end(), narrow.begin(),
                   [](QChar c) { return c.unicode() < 0x100 ? char(c.unicode()) : '?'; });
    const char* p = narrow.constData();
    const char* end = p + narrow.size();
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
            if (const char* next = readPlainDecimal(start, end, value)) {
                values[found++] = negative ? -value : value;
                p = next;
                continue;
            }
            value = 0;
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
