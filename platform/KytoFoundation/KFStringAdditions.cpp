/*
 * Converts numbers to plain decimal text, reads unsigned numbers leniently, and offers small
 * string and path helpers. Both number writers use std::to_chars, so the locale never changes the
 * decimal point. The round-trip writer takes the shortest scientific form and has expandScientific
 * move the point, while the short writer prints a fixed number of digits and trims them.
 */
#include "KytoFoundation/KFStringAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <charconv>
#include <limits>

namespace KFStringAdditionsDetail {

constexpr int kMaximumPrecision = 15; // digits after the point a double can carry meaningfully

// Writes scientific digits "d.ddddde±x" as plain decimal text.
QByteArray expandScientific(const char* begin, const char* end)
{
    // For "1.2345e+02" this leaves the digits "12345" and the exponent 2.
    const char* e = std::find(begin, end, 'e');
    bool negative = false;
    const char* p = begin;
    if (p < e && *p == '-') {
        negative = true;
        ++p;
    }
    QByteArray digits;
    for (; p < e; ++p)
        if (*p != '.')
            digits += *p;
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so the plus is skipped by hand.
    if (e < end)
        std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    // The point sits after digit (1 + exponent).
    const int pointAt = 1 + exponent;
    QByteArray out;
    // With pointAt 3, "12345" becomes "123.45". "1.5e-07" has pointAt -6 and gives "0." plus six
    // zeros plus "15"; "1e+20" has pointAt 21 and gets 20 zeros appended.
    if (pointAt <= 0)
        out = "0." + QByteArray(-pointAt, '0') + digits;
    else if (pointAt >= digits.size())
        out = digits + QByteArray(pointAt - digits.size(), '0');
    else
        out = digits.left(pointAt) + '.' + digits.mid(pointAt);
    return negative ? '-' + out : out;
}

} // namespace KFStringAdditionsDetail

QString KFGUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray KFASCIIDecimalStringFromDouble(double value)
{
    if (!std::isfinite(value) || value == 0.0)
        return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return KFStringAdditionsDetail::expandScientific(buffer, result.ptr);
}

QByteArray KFShortASCIIDecimalStringFromDouble(double value, int precision)
{
    precision = std::clamp(precision, 0, KFStringAdditionsDetail::kMaximumPrecision);
    if (!std::isfinite(value))
        return "0";
    // The largest double has 309 digits before the point; sign, point and 15 decimals still fit.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    QByteArray out(buffer, int(result.ptr - buffer));
    // Zeros are cut only after a point, so "100" keeps its zeros while "2.50" becomes "2.5" and
    // "3.00" becomes "3".
    if (out.contains('.')) {
        while (out.endsWith('0'))
            out.chop(1);
        if (out.endsWith('.'))
            out.chop(1);
    }
    // -0.001 at precision 2 prints as "-0.00" and is trimmed to "-0".
    if (out == "-0")
        out = "0";
    return out;
}

quint32 unsignedIntValue(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    if (i < s.size() && s.at(i) == u'+')
        ++i;
    quint64 value = 0;
    for (; i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9'; ++i) {
        value = value * 10 + quint64(s.at(i).unicode() - u'0');
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however long the number is.
        if (value > std::numeric_limits<quint32>::max())
            return std::numeric_limits<quint32>::max();
    }
    return quint32(value);
}

QString stringByRemovingPrefix(const QString& s, const QString& prefix)
{
    return s.startsWith(prefix) ? s.mid(prefix.size()) : s;
}

QString stringByRemovingSuffix(const QString& s, const QString& suffix)
{
    return s.endsWith(suffix) ? s.left(s.size() - suffix.size()) : s;
}

QString stringByExpandingTildeInPath(const QString& path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // "~name" matches neither test and is returned as it is.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

bool directoryExistsAtPath(const QString& path, bool traverseLink)
{
    const QFileInfo info(path);
    if (!traverseLink && info.isSymLink())
        return false;
    return info.isDir();
}
