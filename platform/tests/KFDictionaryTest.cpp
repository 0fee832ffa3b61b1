/*
 * Covers the text forms of points, sizes and rectangles, the typed readers and setters for
 * dictionaries, and the date text of property lists. The readers fall into families: some take a
 * default and accept several spellings of a value, some answer only for the exact type, and some
 * also refuse values that are not finite or do not fit a float. Most tests build one dictionary,
 * or a table of cases, and compare each reader's answer with the expected one. The setter test
 * sends its dictionary through XML and back, so writing and reading are checked as a pair.
 */
#include "Foundation/GeometryStrings.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFDictionary.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

TEST(GeometryStrings, WritesWithPercentGAndReadsLeniently)
{
    EXPECT_EQ(stringFromPoint(QPointF(1.5, -2)), QStringLiteral("{1.5, -2}"));
    // %g keeps six significant digits, so 1234567 is written as 1.23457e+06. It switches to an
    // exponent only below 0.0001, which is why that value stays plain.
    EXPECT_EQ(stringFromSize(QSizeF(1234567, 0.0001)), QStringLiteral("{1.23457e+06, 0.0001}"));
    EXPECT_EQ(stringFromRect(QRectF(10, 20.25, 300, 0.5)), QStringLiteral("{{10, 20.25}, {300, 0.5}}"));

    struct Case {
        const char* text;
        QRectF rect;
    };
    // Braces, commas and spaces only separate numbers, and the first four found become x, y, width
    // and height. In the second case -1, +2, 3e2 and .5 give -1, 2, 300 and 0.5.
    const Case cases[] = {
        {"{{10, 20.25}, {300, 0.5}}", QRectF(10, 20.25, 300, 0.5)},
        {"{{-1,+2},{3e2,.5}}", QRectF(-1, 2, 300, 0.5)},
        {"  1 2 3 4 ", QRectF(1, 2, 3, 4)},
        {"{{1, 2}}", QRectF(1, 2, 0, 0)}, // missing numbers are 0
        {"", QRectF()},
        {"garbage-.x", QRectF()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rectFromString(QString::fromLatin1(c.text)), c.rect) << c.text;
    // Characters beyond Latin-1 separate numbers like any other; long texts read the same as short.
    EXPECT_EQ(rectFromString(u"{{1\u20132}, {\U0001F600-3, 4}}"), QRectF(1, 2, -3, 4));
    // A number past the plain form after plain ones, with wide characters about: read all again
    // from the narrowed text, to the same values.
    EXPECT_EQ(rectFromString(u"{{1\u00e9 2}, {3e2, \u2013 4.5}}"), QRectF(1, 2, 300, 4.5));
    const QString padding(300, QLatin1Char(' '));
    EXPECT_EQ(rectFromString(padding + QStringLiteral("{{1, 2}, {3, 4.125}}") + padding), QRectF(1, 2, 3, 4.125));
    // Reading stops once four numbers are found, so the 5 after the padding is ignored.
    EXPECT_EQ(rectFromString(QStringLiteral("{{1, 2}, {3, 4}}") + padding + QStringLiteral("5")), QRectF(1, 2, 3, 4));
    EXPECT_EQ(pointFromString(u"{3, -4.5}"), QPointF(3, -4.5));
    // Every spelling reads to the double nearest its decimal value, short plain decimals included.
    const char* const spellings[] = {"0.1", "0.3", "123456789012345", "1234567890123456", ".000000000000001",
                                     "99999999999999.9", "9007199254740993", "2.5e-3", "1e22", "3.",
                                     "0.30000000000000004", "479.99999999999994"};
    // The reference is std::from_chars, which rounds correctly. For example 9007199254740993 is
    // 2^53 + 1, which no double can hold, and must read as 9007199254740992.
    for (const char* spelling : spellings) {
        double nearest = 0;
        std::from_chars(spelling, spelling + std::strlen(spelling), nearest);
        EXPECT_EQ(pointFromString(QString::fromLatin1(spelling)).x(), nearest) << spelling;
    }
    // A fixed starting state makes the 2000 generated numbers the same on every run, so a failure
    // can be reproduced. The unsigned arithmetic wraps modulo 2^64 by definition.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        char text[40];
        // Prints with 0 to 8 decimals. The shifted state is below 2^44, so after the division the
        // value has at most 11 digits before the point, and the longest text is 20 characters,
        // well within the buffer.
        const int written = std::snprintf(text, sizeof text, "%.*f", int(state % 9), double(state >> 20) / 1e3);
        double nearest = 0;
        std::from_chars(text, text + written, nearest);
        ASSERT_EQ(pointFromString(QString::fromLatin1(text)).x(), nearest) << text;
    }
    // Six digits lose precision: the 1234567 written above reads back as 1234570.
    EXPECT_EQ(sizeFromString(u"{1.23457e+06, 7}"), QSizeF(1234570, 7));
}

TEST(KFDictionary, ReadersWithDefaultsAcceptArchiveSpellings)
{
    const QVariantMap dict{
        {QStringLiteral("yes"), QStringLiteral("YES")},       {QStringLiteral("no"), QStringLiteral("NO")},
        {QStringLiteral("true"), true},                       {QStringLiteral("one"), qint64(1)},
        {QStringLiteral("zero"), 0.0},                        {QStringLiteral("text"), QStringLiteral(" 12 ")},
        {QStringLiteral("real"), 2.75},                       {QStringLiteral("negative"), qint64(-3)},
        {QStringLiteral("huge"), qint64(1) << 40},            {QStringLiteral("word"), QStringLiteral("maybe")},
        {QStringLiteral("list"), QVariantList{qint64(1)}},
    };
    struct BoolCase {
        const char* key;
        bool defaultValue;
        bool expected;
    };
    // The text " 12 " is true because it reads as a number other than zero. "maybe" and the list
    // have no boolean reading, so they give the default, just as a missing key does.
    const BoolCase bools[] = {
        {"yes", false, true}, {"no", true, false}, {"true", false, true}, {"one", false, true},
        {"zero", true, false}, {"text", false, true}, {"missing", true, true}, {"word", true, true},
        {"list", true, true},
    };
    for (const BoolCase& c : bools)
        EXPECT_EQ(boolForKey(dict, QString::fromLatin1(c.key), c.defaultValue), c.expected) << c.key;

    EXPECT_EQ(intForKey(dict, QStringLiteral("text"), -1), 12);
    // Fractions are cut off rather than rounded: 2.75 becomes 2.
    EXPECT_EQ(intForKey(dict, QStringLiteral("real"), -1), 2);
    EXPECT_EQ(intForKey(dict, QStringLiteral("huge"), -1), -1); // beyond int
    EXPECT_EQ(intForKey(dict, QStringLiteral("word"), -1), -1);
    // A negative number gives the default instead of wrapping round to a large unsigned value.
    EXPECT_EQ(unsignedIntForKey(dict, QStringLiteral("negative"), 7u), 7u);
    EXPECT_EQ(unsignedIntForKey(dict, QStringLiteral("one"), 7u), 1u);
    EXPECT_FLOAT_EQ(floatForKey(dict, QStringLiteral("real"), 0.f), 2.75f);
    EXPECT_FLOAT_EQ(floatForKey(dict, QStringLiteral("missing"), 0.5f), 0.5f);
}

TEST(KFDictionary, StrictGettersTreatTheWrongTypeAsAbsent)
{
    const QVariantMap dict{{QStringLiteral("s"), QStringLiteral("12")},
                           {QStringLiteral("i"), qint64(12)},
                           {QStringLiteral("b"), true},
                           {QStringLiteral("m"), QVariantMap{{QStringLiteral("k"), 1}}}};
    EXPECT_EQ(stringForKey(dict, QStringLiteral("s")), QStringLiteral("12"));
    // No conversion takes place between types: the integer 12 is not offered as text, nor the text
    // "12" as an integer. The one widening is that realForKey accepts an integer.
    EXPECT_TRUE(stringForKey(dict, QStringLiteral("i")).isNull());
    EXPECT_EQ(integerForKey(dict, QStringLiteral("i")), 12);
    EXPECT_EQ(integerForKey(dict, QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(realForKey(dict, QStringLiteral("i")), 12.0);
    EXPECT_EQ(booleanForKey(dict, QStringLiteral("b")), true);
    // An integer is not a boolean here, whereas boolForKey reads the number 1 as true.
    EXPECT_EQ(booleanForKey(dict, QStringLiteral("i")), std::nullopt);
    EXPECT_EQ(dictionaryForKey(dict, QStringLiteral("m")).size(), 1);
    EXPECT_TRUE(arrayForKey(dict, QStringLiteral("m")).isEmpty());
    // Types with a null or invalid state of their own report absence through it instead of through
    // an optional.
    EXPECT_TRUE(dataForKey(dict, QStringLiteral("s")).isNull());
    EXPECT_FALSE(dateForKey(dict, QStringLiteral("s")).isValid());
}

TEST(KFDictionary, FlagAndFiniteReadersRejectWrongTypesAndNonFiniteValues)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // An ordinary finite double, but above the largest float, which is about 3.4e38.
    constexpr double kTooLargeForFloat = 1e39;
    // One value under "v"; what each reader answers for it.
    struct Case {
        // An empty optional in a row means the reader must answer nothing. The last column belongs
        // to finiteFloatFromValue, which also takes booleans and numbers written as text.
        const char* name;
        QVariant value;
        bool isYes;
        std::optional<qint32> clampedInt;
        std::optional<double> finiteReal;
        std::optional<float> finiteFloat;
        std::optional<float> lenientFloat;
    };
    // Integers outside the 32-bit range are clamped to its nearest end, so 2^40 gives INT32_MAX,
    // yet the real 2.5 gives no integer at all. As a power of two, 2^40 is exact in a float, so
    // those columns can be compared for equality.
    const Case cases[] = {
        {"YES", QStringLiteral("YES"), true, {}, {}, {}, {}},
        {"lower-case yes", QStringLiteral("yes"), false, {}, {}, {}, {}},
        {"boolean", true, false, {}, {}, {}, 1.f},
        {"integer", qint64(7), false, 7, 7.0, 7.f, 7.f},
        {"number as text", QStringLiteral(" 12 "), false, {}, {}, {}, 12.f},
        {"real", 2.5, false, {}, 2.5, 2.5f, 2.5f},
        {"large integer", qint64(1) << 40, false, INT32_MAX, 0x1p40, 0x1p40f, 0x1p40f},
        {"large negative integer", -(qint64(1) << 40), false, INT32_MIN, -0x1p40, -0x1p40f, -0x1p40f},
        {"NaN", std::nan(""), false, {}, {}, {}, {}},
        {"infinity", -kInf, false, {}, {}, {}, {}},
        {"too large for a float", kTooLargeForFloat, false, {}, kTooLargeForFloat, {}, {}},
        {"too large for a float as text", QStringLiteral("1e39"), false, {}, {}, {}, {}},
        {"list", QVariantList{qint64(1)}, false, {}, {}, {}, {}},
        {"missing", QVariant(), false, {}, {}, {}, {}},
    };
    const QString key = QStringLiteral("v");
    for (const Case& c : cases) {
        QVariantMap dict;
        // An invalid value stands for a missing key and is left out, so the dictionary really
        // lacks the key rather than holding an empty entry.
        if (c.value.isValid())
            dict.insert(key, c.value);
        EXPECT_EQ(isYesForKey(dict, key), c.isYes) << c.name;
        EXPECT_EQ(clampedIntForKey(dict, key), c.clampedInt) << c.name;
        EXPECT_EQ(finiteRealForKey(dict, key), c.finiteReal) << c.name;
        EXPECT_EQ(finiteFloatForKey(dict, key), c.finiteFloat) << c.name;
        EXPECT_EQ(finiteFloatFromValue(dict.value(key)), c.lenientFloat) << c.name;
    }

    // The limit bounds the magnitude and is itself allowed.
    const QVariantMap reals{{QStringLiteral("at"), 2.0}, {QStringLiteral("below"), -2.5}};
    EXPECT_EQ(finiteRealForKey(reals, QStringLiteral("at"), 2), 2.0);
    // The magnitude of -2.5 is 2.5, above the limit of 2, so the value is refused rather than
    // clamped to -2.
    EXPECT_EQ(finiteRealForKey(reals, QStringLiteral("below"), 2), std::nullopt);
}

TEST(KFDictionary, FiniteGeometryReadersNeedTheKeyAndFloatRange)
{
    const QVariantMap dict{
        {QStringLiteral("point"), QStringLiteral("{1.5, -2}")},
        {QStringLiteral("huge"), QStringLiteral("{1e39, 0}")},
        {QStringLiteral("number"), qint64(3)},
        {QStringLiteral("rect"), QStringLiteral("{{1, 2}, {3, 4}}")},
    };
    EXPECT_EQ(finitePointForKey(dict, QStringLiteral("point")), QPointF(1.5, -2));
    EXPECT_EQ(finiteFloatPointForKey(dict, QStringLiteral("point")), QPointF(1.5, -2));
    // Finite as a double, but infinite once an archive narrows it to a float.
    EXPECT_EQ(finitePointForKey(dict, QStringLiteral("huge")), QPointF(1e39, 0));
    EXPECT_EQ(finiteFloatPointForKey(dict, QStringLiteral("huge")), std::nullopt);
    // A present value that is not text reads as zero; a missing key as nothing.
    EXPECT_EQ(finitePointForKey(dict, QStringLiteral("number")), QPointF());
    EXPECT_EQ(finiteRectForKey(dict, QStringLiteral("number")), QRectF());
    EXPECT_EQ(finitePointForKey(dict, QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(finiteRectForKey(dict, QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(finiteRectForKey(dict, QStringLiteral("rect")), QRectF(1, 2, 3, 4));
}

TEST(KFDictionary, SettersReadBackUnchangedThroughAnArchive)
{
    QVariantMap dict;
    setBoolValue(dict, true, QStringLiteral("on"));
    setBoolValue(dict, false, QStringLiteral("off"));
    // The last argument is the default. A value equal to it is not stored, so whoever reads the
    // key must pass the same default to get the value back, as the check on the reread dictionary
    // does.
    setBoolValue(dict, true, QStringLiteral("defaulted"), true);
    setIntValue(dict, -42, QStringLiteral("int"));
    setFloatValue(dict, 0.1f, QStringLiteral("float"));
    setRectValue(dict, QRectF(1.5, -2, 30, 40.25), QStringLiteral("rect"));
    // Booleans are stored as the text YES, not as a boolean value, which is the one spelling
    // isYesForKey accepts.
    EXPECT_EQ(dict.value(QStringLiteral("on")), QVariant(QStringLiteral("YES")));
    EXPECT_FALSE(dict.contains(QStringLiteral("defaulted")));

    const QVariantMap back = PropertyList::read(PropertyList::writeXML(dict)).toMap();
    EXPECT_TRUE(boolForKey(back, QStringLiteral("on"), false));
    EXPECT_FALSE(boolForKey(back, QStringLiteral("off"), true));
    EXPECT_TRUE(boolForKey(back, QStringLiteral("defaulted"), true));
    EXPECT_EQ(intForKey(back, QStringLiteral("int"), 0), -42);
    // Exact equality is intended: the stored form of 0.1f must keep enough digits to give back the
    // same float.
    EXPECT_EQ(floatForKey(back, QStringLiteral("float"), 0.f), 0.1f);
    EXPECT_EQ(rectForKey(back, QStringLiteral("rect")), QRectF(1.5, -2, 30, 40.25));

    // Setting the default value removes a value stored earlier.
    setBoolValue(dict, true, QStringLiteral("off"), true);
    EXPECT_FALSE(dict.contains(QStringLiteral("off")));
}

TEST(PropertyListDate, XMLTextRoundTrips)
{
    const QDateTime date(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    EXPECT_EQ(PropertyList::xmlDateString(date), QStringLiteral("2026-01-02T03:04:05Z"));
    // Moving the date to an offset of one hour makes its clock read 04:04:05 but leaves the
    // instant unchanged, and the text is written in UTC, so both forms give the same string.
    EXPECT_EQ(PropertyList::xmlDateString(date.toOffsetFromUtc(3600)), QStringLiteral("2026-01-02T03:04:05Z"));
    EXPECT_EQ(PropertyList::dateFromXMLString(u"2026-01-02T03:04:05Z"), date);
    // Only the exact form is read. Refused in turn are a missing Z, a day that does not exist, a
    // space in place of the T, the form without separators, and empty text.
    for (const char16_t* bad : {u"2026-01-02T03:04:05", u"2026-02-30T00:00:00Z", u"2026-01-02 03:04:05Z",
                                u"20260102T030405Z", u""})
        EXPECT_FALSE(PropertyList::dateFromXMLString(bad).isValid()) << QString::fromUtf16(bad).toStdString();
}
