/*
 * Checks the conversion of dates to and from text with a fixed layout and a numeric offset from
 * UTC. Reading is strict, and writing uses local time, so the tests compare instants and not
 * wall-clock fields.
 */
#include "Foundation/DateDescription.h"

#include <gtest/gtest.h>

TEST(DateDescription, ReadsTheOffsetWrittenAndRefusesOtherTexts)
{
    const QDateTime read = dateFromDescription(u"2008-05-14 10:31:00 +0200");
    EXPECT_EQ(read.toUTC(), QDateTime(QDate(2008, 5, 14), QTime(8, 31), Qt::UTC));
    // A negative offset is added to reach UTC: 23:59:59 plus 9:30 is 09:29:59 on the next day,
    // here also the next year.
    EXPECT_EQ(dateFromDescription(u"1999-12-31 23:59:59 -0930").toUTC(),
              QDateTime(QDate(2000, 1, 1), QTime(9, 29, 59), Qt::UTC));
    // Refused too are hour 24, 60 offset minutes, an offset of 19 hours and a non-ASCII digit.
    for (const char16_t* text : {u"", u"2008-05-14 10:31:00", u"2008-05-14T10:31:00 +0200", u"2008-13-14 10:31:00 +0200",
                                 u"2008-05-14 24:31:00 +0200", u"2008-05-14 10:31:00 0200", u"2008-05-14 10:31:00 +02:0",
                                 u"2008-05-14 10:31:00 +0260", u"2008-05-14 10:31:00 +1900", u"2008-05-14 10:31:00 +\u0662200"})
        EXPECT_FALSE(dateFromDescription(text).isValid()) << QString::fromUtf16(text).toStdString();
}

TEST(DateDescription, WritesLocalTimeWithItsOffsetAndReadsItBackToTheSecond)
{
    const QDateTime moments[] = {
        QDateTime(QDate(2008, 5, 14), QTime(8, 31, 0, 750), Qt::UTC),
        QDateTime(QDate(2026, 1, 2), QTime(23, 59, 59), Qt::OffsetFromUTC, -5 * 3600),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
    };
    for (const QDateTime& moment : moments) {
        const QString text = dateDescription(moment);
        // 19 characters of date and time, a space and a five-character offset.
        ASSERT_EQ(text.size(), 25) << text.toStdString();
        EXPECT_EQ(text.left(19), moment.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
        const QDateTime back = dateFromDescription(text);
        // Whole seconds are compared because the first moment's 750 ms are not written.
        EXPECT_EQ(back.toSecsSinceEpoch(), moment.toSecsSinceEpoch()) << text.toStdString();
        EXPECT_EQ(dateDescription(back), text);
    }
    EXPECT_TRUE(dateDescription(QDateTime()).isEmpty());
}
