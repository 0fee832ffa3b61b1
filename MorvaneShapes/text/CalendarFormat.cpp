/*
 * Expands a date format in one pass over its characters. format() turns the date into local time
 * and hands the character after each percent sign to directive(), which builds the longer forms by
 * calling itself. A null string from directive() means the code is unknown, and format() then
 * copies the source text.
 */
#include "text/CalendarFormat.h"

#include <QDateTime>
#include <QTimeZone>

#include <array>

namespace CalendarFormatDetail {

// English names: formats carry no locale, and the library's texts are English.
constexpr std::array<const char*, 7> kShortWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonths = {"January", "February", "March", "April",
                                                 "May", "June", "July", "August",
                                                 "September", "October", "November", "December"};

// Fills with zeros on the left but never cuts: 7 in width 2 gives 07, and 123 would stay 123.
QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// The text of one directive; a null string when the directive is unknown.
QString directive(const QDateTime& local, QChar code)
{
    const QDate date = local.date();
    const QTime time = local.time();
    const int weekday = date.dayOfWeek(); // 1 Monday … 7 Sunday
    switch (code.unicode()) {
    case '%': return QStringLiteral("%");
    case 'a': return QLatin1String(kShortWeekdays[weekday - 1]);
    case 'A': return QLatin1String(kWeekdays[weekday - 1]);
    case 'b': return QLatin1String(kShortMonths[date.month() - 1]);
    case 'B': return QLatin1String(kMonths[date.month() - 1]);
    case 'c':
        return directive(local, u'a') + u' ' + directive(local, u'b') + u' ' + padded(date.day(), 2)
            + u' ' + directive(local, u'X') + u' ' + directive(local, u'Y');
    case 'd': return padded(date.day(), 2);
    case 'e': return QString::number(date.day());
    case 'F': return padded(time.msec(), 3);
    case 'H': return padded(time.hour(), 2);
    // Hours 0 and 12 both read 12; 13 reads 01.
    case 'I': return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2);
    case 'j': return padded(date.dayOfYear(), 3);
    case 'm': return padded(date.month(), 2);
    case 'M': return padded(time.minute(), 2);
    case 'p': return time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    case 'S': return padded(time.second(), 2);
    // Sunday is 7 in Qt and becomes 0; Monday to Saturday keep 1 to 6.
    case 'w': return QString::number(weekday % 7);
    case 'x': return padded(date.month(), 2) + u'/' + padded(date.day(), 2) + u'/' + padded(date.year() % 100, 2);
    case 'X': return padded(time.hour(), 2) + u':' + padded(time.minute(), 2) + u':' + padded(time.second(), 2);
    case 'y': return padded(date.year() % 100, 2);
    case 'Y': return QString::number(date.year());
    case 'Z': return local.timeZoneAbbreviation();
    case 'z': {
        // Qt gives the offset in seconds. The sign is split off first so that both parts are
        // padded as positive numbers: -12600 is -210 minutes, written -0330.
        const int offset = local.offsetFromUtc() / 60; // minutes
        const int magnitude = offset < 0 ? -offset : offset;
        return QString(QChar(offset < 0 ? u'-' : u'+')) + padded(magnitude / 60, 2) + padded(magnitude % 60, 2);
    }
    default: return QString();
    }
}

} // namespace CalendarFormatDetail

QString CalendarFormat::format(const QDateTime& date, const QString& format)
{
    // directive() needs a valid date: the weekday and month of an invalid one are 0, which would
    // index the name tables at -1.
    if (!date.isValid())
        return QString();
    const QDateTime local = date.toLocalTime();
    QString out;
    for (qsizetype i = 0; i < format.size() && out.size() < kMaximumFormattedLength; ++i) {
        // The second test also keeps format[i + 1] below within the string.
        if (format[i] != u'%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const QString text = CalendarFormatDetail::directive(local, format[i + 1]);
        out += text.isNull() ? format.mid(i, 2) : text;
        // Steps over the directive's code so it isn't read again: %%d gives %d, not a percent sign
        // and the day.
        ++i;
    }
    // The loop checks the length before a directive is added, so the last one can run past the
    // limit.
    out.truncate(kMaximumFormattedLength);
    return out;
}
