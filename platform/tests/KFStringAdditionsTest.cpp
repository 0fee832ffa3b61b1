/*
 * Checks conversions between values and text: GUIDs, decimal numbers, hexadecimal, base64 and
 * digests. The number writers give plain digits without an exponent, and the number reader accepts
 * untidy text. Tables hold the edge cases, such as negative zero, infinity, overflow and empty
 * text.
 */
#include "KytoFoundation/KFDataAdditions.h"
#include "KytoFoundation/KFStringAdditions.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

TEST(KFStringAdditions, GUIDStringsAreUpperCaseAndUnique)
{
    const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    const QString a = KFGUIDString();
    EXPECT_TRUE(form.match(a).hasMatch()) << qPrintable(a);
    EXPECT_NE(a, KFGUIDString());
}

TEST(KFStringAdditions, DecimalTextHasNoExponent)
{
    // Negative zero loses its sign, and values that are not finite are written as "0".
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"}, {-0.0, "0"}, {1.0, "1"}, {-2.5, "-2.5"}, {0.1, "0.1"},
        {1e-7, "0.0000001"}, {123456789012.0, "123456789012"}, {1e21, "1000000000000000000000"},
        {-0.00123, "-0.00123"}, {612.75, "612.75"},
        {std::numeric_limits<double>::infinity(), "0"}, {std::nan(""), "0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(KFASCIIDecimalStringFromDouble(value), text) << value;
        // Finite values must read back to the same double. Infinity and NaN are left out, as their
        // text "0" cannot.
        if (std::isfinite(value)) {
            EXPECT_EQ(KFASCIIDecimalStringFromDouble(value).toDouble(), value == 0 ? 0.0 : value);
        }
    }
}

TEST(KFStringAdditions, ShortDecimalTextAtAPrecision)
{
    // The precision is the most digits after the point; trailing zeros go. 2.675 gives "2.67"
    // because the nearest double lies slightly below it, and -0.0001 rounds to zero and drops its
    // minus.
    const struct {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {1.0, 3, "1"}, {1.5, 3, "1.5"}, {1.23456, 3, "1.235"}, {-0.0001, 3, "0"},
        {100.0, 0, "100"}, {2.675, 2, "2.67"}, {-12.3400, 4, "-12.34"}, {1e20, 2, "100000000000000000000"},
        {0.5, -1, "0"}, {std::nan(""), 3, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KFShortASCIIDecimalStringFromDouble(c.value, c.precision), c.text) << c.value;
}

TEST(KFStringAdditions, ReadsUnsignedDecimalNumbersLeniently)
{
    // Leading blanks and a plus are skipped and reading stops at the first character that is no
    // digit, so "12.9" gives 12. Too large a number stops at 4294967295 instead of wrapping.
    const std::pair<const char*, quint32> cases[] = {
        {"42", 42}, {"  +7px", 7}, {"", 0}, {"abc", 0}, {"-5", 0}, {"4294967295", 4294967295u},
        {"99999999999999999999", 4294967295u}, {"12.9", 12},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(unsignedIntValue(text), value) << text;
    EXPECT_EQ(stringWithCharacter(u'\u00e9'), QStringLiteral("\u00e9"));
    EXPECT_TRUE(isEmptyString(QString()));
    EXPECT_TRUE(isEmptyString(""));
    EXPECT_FALSE(isEmptyString(" "));
}

TEST(KFDataAdditions, TextFormsAndDigest)
{
    const QByteArray bytes("\x00\x0f\xf0\xff", 4);
    EXPECT_EQ(unadornedLowercaseHexString(bytes), "000ff0ff");
    EXPECT_EQ(base64String("Morvane"), "TW9ydmFuZQ==");
    EXPECT_EQ(unadornedLowercaseHexString(sha1Signature("abc")),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(base64String({}), "");
}
