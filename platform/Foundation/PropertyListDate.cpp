/*
 * Turns a QDateTime into the UTC text of an XML property list and back. Writing drops fractions of
 * a second; reading keeps milliseconds. The reader checks the length and the separators first,
 * then takes each field at its fixed position through a digit helper whose -1 marks a bad field,
 * and leaves calendar and clock ranges to QDate and QTime. Text it refuses gives an invalid
 * QDateTime.
 */
#include "Foundation/PropertyList.h"

#include <QDateTime>

namespace PropertyListDateDetail {

// Reads exactly `count` decimal digits at text[pos]; -1 when any is missing.
int digits(QStringView text, qsizetype pos, int count)
{
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace PropertyListDateDetail

namespace PropertyList {

QString xmlDateString(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

// "YYYY-MM-DDTHH:MM:SS" with optional fractional seconds and a closing "Z" (UTC).
QDateTime dateFromXMLString(QStringView text)
{
    using PropertyListDateDetail::digits;
    // The length is tested first, because the fixed indexes after it are valid only in a text of
    // at least 20 characters.
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' ||
        text[13] != u':' || text[16] != u':' || text.back() != u'Z')
        return {};
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    int msec = 0;
    qsizetype pos = 19;
    if (text[pos] == u'.') {
        int scale = 100;
        for (++pos; pos < text.size() - 1; ++pos) {
            const int digit = digits(text, pos, 1);
            if (digit < 0)
                return {};
            // For ".2578" this adds 200, 50 and 7, then nothing, as scale has reached 0; the
            // digits after that must still be digits.
            msec += digit * scale;
            scale /= 10;
        }
    }
    if (pos != text.size() - 1)
        return {};
    const QDate d(year, month, day);
    const QTime t(hour, minute, second, msec);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t, Qt::UTC);
}

} // namespace PropertyList
