/*
 * Checks the text CalendarFormat::format gives for dates built from fixed local parts, so no
 * expected string depends on the clock. One table of formats runs through a single loop, and
 * midnight, afternoon and the zone offset are checked after it. A second test covers the length
 * cap and an invalid date.
 */
#include "text/CalendarFormat.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(CalendarFormat, EveryDirectiveOnAFixedLocalDate)
{
    // Sunday 5 February 2006, 09:07:03.042 local time.
    const QDateTime date(QDate(2006, 2, 5), QTime(9, 7, 3, 42));
    // 5 February is day 31 + 5 = 36, which %j pads to 036; %w counts Sunday as 0, and %F gives the
    // 42 milliseconds as 042.
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2006-02-05 09:07:03"},
        {"%a %A %b %B", "Sun Sunday Feb February"},
        {"%e|%j|%w|%y|%F", "5|036|0|06|042"},
        {"%I %p", "09 AM"},
        {"%x %X", "02/05/06 09:07:03"},
        {"%c", "Sun Feb 05 09:07:03 2006"},
        {"100%%", "100%"},
        {"%q %s %n %", "%q %s %n %"}, // unknown directives and a lone % are text
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarFormat::format(date, QString::fromUtf8(c.format)), QString::fromUtf8(c.text)) << c.format;
    EXPECT_EQ(CalendarFormat::format(QDateTime(QDate(2006, 2, 5), QTime(0, 30)), QStringLiteral("%I %p")), QStringLiteral("12 AM"));
    EXPECT_EQ(CalendarFormat::format(QDateTime(QDate(2006, 2, 5), QTime(13, 0)), QStringLiteral("%I %p")), QStringLiteral("01 PM"));
    // The offset depends on the zone of the machine running the test, so just its shape is
    // checked: a sign and four more characters.
    const QString zone = CalendarFormat::format(date, QStringLiteral("%z"));
    EXPECT_EQ(zone.size(), 5);
    EXPECT_TRUE(zone.startsWith(u'+') || zone.startsWith(u'-'));
}

TEST(CalendarFormat, OutputIsCappedAndInvalidDatesGiveNothing)
{
    const QDateTime date(QDate(2006, 2, 5), QTime(9, 7));
    // The uncapped text would be 6 * 100000 characters long; the cut falls at the exact length,
    // even inside a day name.
    EXPECT_EQ(CalendarFormat::format(date, QStringLiteral("%A").repeated(100000)).size(), CalendarFormat::kMaximumFormattedLength);
    EXPECT_EQ(CalendarFormat::format(date, QStringLiteral("x").repeated(5000)).size(), CalendarFormat::kMaximumFormattedLength);
    EXPECT_TRUE(CalendarFormat::format(QDateTime(), QStringLiteral("%Y")).isEmpty());
}
