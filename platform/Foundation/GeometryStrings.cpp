#include "Foundation/GeometryStrings.h"

#include "Foundation/PlainDecimal.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <type_traits>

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

// Reads up to N numbers from the units into values, in order. Over text that is not narrowed
// (char16_t) a number that is not plain ends the scan with false: from_chars reads only narrow
// text. Every test is of an ASCII unit, so the wide units meet the same tests as their narrowed
// forms would.
template <size_t N, typename Unit>
bool scanUnits(const Unit* p, const Unit* end, std::array<double, N>& values)
{
    size_t found = 0;
    auto isDigit = [](Unit c) { return c >= '0' && c <= '9'; };
    while (p < end && found < N) {
        const Unit* start = p;
        bool negative = false;
        if (*start == '-' || *start == '+') {
            negative = *start == '-';
            ++start;
        }
        if (start < end && (isDigit(*start) || (*start == '.' && start + 1 < end && isDigit(start[1])))) {
            double value = 0;
            if (const Unit* next = PlainDecimal::read(start, end, value)) {
                values[found++] = negative ? -value : value;
                p = next;
                continue;
            }
            if constexpr (!std::is_same_v<Unit, char>) {
                return false;
            } else {
                value = 0;
                auto [next, ec] = std::from_chars(start, end, value);
                if (ec == std::errc() || ec == std::errc::result_out_of_range) {
                    values[found++] = negative ? -value : value;
                    p = next;
                    continue;
                }
            }
        }
        ++p;
    }
    return true;
}

// The first N numbers of the text, in order; 0 for each one the text lacks.
template <size_t N>
std::array<double, N> scanNumbers(QStringView text)
{
    std::array<double, N> values{};
    // Archives write plain decimals, read in place.
    if (scanUnits(text.utf16(), text.utf16() + text.size(), values))
        return values;
    values = {};
    // Else the text is narrowed on the stack, as toLatin1 would narrow it (a character beyond
    // Latin-1 becomes '?'), without a heap copy per string.
    QVarLengthArray<char, kStackNarrowing> narrow(text.size());
    std::transform(text.begin(), text.end(), narrow.begin(),
                   [](QChar c) { return c.unicode() < 0x100 ? char(c.unicode()) : '?'; });
    scanUnits(narrow.constData(), narrow.constData() + narrow.size(), values);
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
