#include "KytoFoundation/KFFloatString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// What reading a float meant before archives' plain numbers took a quicker path: Qt's reader,
// with the same refusals. The quick path must give the same answer for every text.
bool floatStringReferenceRead(const QString& text, float* value)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max()))
        return false;
    *value = float(d);
    return true;
}

} // namespace

TEST(KFFloatString, ReadsEveryTextAsQtsReaderDoes)
{
    const char16_t* const cases[] = {
        // Plain decimals as archives write them.
        u"0", u"-0", u"70", u"870", u"12.5", u"-0.25", u"0.1", u"1234.5677", u"5955", u"-5796.5",
        u"007.50", u"12345678901234.5", u"1234567890123456", u"0.000000000000001", u"-.5", u"-",
        u"1e-05", u"1.17549435e-38", u"1e-45", u"123456789012345678901234567890",
        // Spaces, signs and forms the quick path leaves to Qt.
        u" 3 ", u"\t4\n", u"+4", u".5", u"5.", u"1E3", u"00012",
        // Refused: not numbers, not finite, beyond a float, underflowing to nothing, not whole.
        u"", u" ", u"nan", u"inf", u"-infinity", u"1e39", u"-3.5e38", u"1e400", u"1e-400", u"0x10",
        u"1,5", u"1.5.2", u"12abc", u"--1", u"e5", u"\uFF11", u"1\u00A0", u"\u0661\u0662",
    };
    for (const char16_t* c : cases) {
        const QString text = QString::fromUtf16(c);
        float expected = -7.0f, read = -7.0f;
        const bool expectedOk = floatStringReferenceRead(text, &expected);
        EXPECT_EQ(KFFloatFromString(text, &read), expectedOk) << qPrintable(text);
        if (expectedOk) {
            EXPECT_EQ(std::signbit(read), std::signbit(expected)) << qPrintable(text);
        }
        EXPECT_EQ(read, expected) << qPrintable(text) << " (untouched when refused)";
    }
}

TEST(KFFloatString, ShortestFormsReadBackExactly)
{
    const float values[] = {0.1f, 1.0f / 3.0f, 1234.5678f, -2.5e-7f, 3.0e38f,
                            std::numeric_limits<float>::denorm_min(), 16777217.0f,
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest()};
    for (const float value : values) {
        float read = 0;
        ASSERT_TRUE(KFFloatFromString(KFShortestFloatString(value), &read)) << value;
        EXPECT_EQ(read, value);
    }
}

// At the top of the range a number is a float when it rounds to the largest one: its shortest
// form is written just above it.
TEST(KFFloatString, TheTopOfTheRangeRoundsToTheLargestFloat)
{
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {{"3.4028235e+38", std::numeric_limits<float>::max()},
                 {"-3.4028235e+38", std::numeric_limits<float>::lowest()},
                 {"3.40282356e+38", std::numeric_limits<float>::max()},
                 {"3.4028236e+38", std::nullopt},
                 {"-3.4028236e+38", std::nullopt}};
    for (const auto& c : cases) {
        float read = -7.0f;
        EXPECT_EQ(KFFloatFromString(QString::fromLatin1(c.text), &read), c.value.has_value()) << c.text;
        EXPECT_EQ(read, c.value.value_or(-7.0f)) << c.text;
    }
}
