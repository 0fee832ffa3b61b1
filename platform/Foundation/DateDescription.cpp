#include "Foundation/DateDescription.h"

namespace DateDescriptionDetail {

// "yyyy-MM-dd HH:mm:ss" followed by " +hhmm".
constexpr qsizetype kDateLength = 10;
constexpr qsizetype kTimeLength = 8;
constexpr qsizetype kDateTimeLength = kDateLength + 1 + kTimeLength;
constexpr qsizetype kDescriptionLength = kDateTimeLength + 6;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
// The widest offset any time zone has used is under 15 hours; a larger one is no date.
constexpr int kMaximumOffsetMinutes = 18 * kMinutesPerHour;

int digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace DateDescriptionDetail

QString dateDescription(const QDateTime& date)
{
    using namespace DateDescriptionDetail;
    if (!date.isValid())
        return QString();
    const QDateTime local = date.toLocalTime();
    const int offsetMinutes = local.offsetFromUtc() / kSecondsPerMinute;
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + QStringLiteral(" %1%2%3")
              .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
              .arg(magnitude / kMinutesPerHour, 2, 10, QLatin1Char('0'))
              .arg(magnitude % kMinutesPerHour, 2, 10, QLatin1Char('0'));
}

QDateTime dateFromDescription(QStringView text)
{
    using namespace DateDescriptionDetail;
    text = text.trimmed();
    if (text.size() != kDescriptionLength || text[kDateTimeLength] != QLatin1Char(' '))
        return {};
    const QChar sign = text[kDateTimeLength + 1];
    const int hours = digits(text, kDateTimeLength + 2, 2);
    const int minutes = digits(text, kDateTimeLength + 4, 2);
    if ((sign != QLatin1Char('+') && sign != QLatin1Char('-')) || hours < 0 || minutes < 0
        || minutes >= kMinutesPerHour || hours * kMinutesPerHour + minutes > kMaximumOffsetMinutes)
        return {};
    // Date and time are read apart: the wall time is in the offset written, not in this
    // machine's zone, so no gap of a daylight-saving change here may shift it.
    const QDate day = QDate::fromString(text.first(kDateLength).toString(), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.sliced(kDateLength + 1, kTimeLength).toString(), QStringLiteral("HH:mm:ss"));
    if (text[kDateLength] != QLatin1Char(' ') || !day.isValid() || !time.isValid())
        return {};
    const int offset = (sign == QLatin1Char('-') ? -1 : 1) * (hours * kMinutesPerHour + minutes) * kSecondsPerMinute;
    return QDateTime(day, time, Qt::OffsetFromUTC, offset);
}
