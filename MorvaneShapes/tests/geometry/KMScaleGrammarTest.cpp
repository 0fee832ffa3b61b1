/*
 * Pins down the grammar that reads distances such as "5 ft 3 in" and scales such as "1 in = 10
 * ft". Some tests run the parser directly on a context, whose start marker selects the distance or
 * the scale grammar, and see the raw result code; others go through the wrappers, which return a
 * bool and hand out values only on success. Tables of texts and expected results drive most of the
 * checks, with log captures around parses that may report errors. The locale test needs a process
 * of its own, because the decimal separator is fixed by the first parse.
 */
#include "geometry/KMScale.h"
#include "geometry/KMScaleGrammar.h"
#include "KytoFoundation/Ref.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {


// One text with its expected outcome. A default unit of 0 means that there is none, and value and
// units count only when the text is accepted.
struct DistanceCase {
    const char* text;
    int defaultUnits;
    bool accepted;
    double value;
    int units;
};

// Leaves room for rounding in unit conversions, where a sum such as 1 + 2/3 + 3/36 yards need not
// come out bit-exact as 1.75.
constexpr double kTolerance = 1e-6;

} // namespace

TEST(KMScaleGrammar, DistancesReadAsTheRulesSay)
{
    // Worked examples: "(1 + 6/4) * 2 cm" is 2.5 * 2 = 5. "1 in + 2.5" with centimetres as default
    // converts the 2.5 through points, 2.5 * 28.346457 / 72, and adds about 0.984 in. "-2 ft * 3 +
    // 1 ft" negates the product first, so -6 + 1 = -5. A trailing bare number takes the next
    // smaller unit, so "5 ft 3" is 5 + 3/12, while "5 in 3" has no such unit to fall back on and
    // is rejected.
    const DistanceCase cases[] = {
        // Default units.
        {"2.5", KMScale::Centimeters, true, 2.5, KMScale::Centimeters},
        {"2.5", 0, false, 0, 0},
        {"1 in + 2.5", KMScale::Centimeters, true, 1 + 2.5 * 28.346457 / 72, KMScale::DecimalInches},
        {"2 ft + 1", KMScale::DecimalInches, true, 2 + 1.0 / 12, KMScale::Feet},
        // A bare number before '+', '-' or ')' is a unitless term, which no distance accepts.
        {"1 + 2 ft", KMScale::Feet, false, 0, 0},
        {"2.5 + 1 in", KMScale::Feet, false, 0, 0},
        {"(1 + 2)", KMScale::Centimeters, false, 0, 0},
        {"(1 ft + 2)", KMScale::DecimalInches, false, 0, 0},
        {"(1 ft + 2 in)", 0, true, 1 + 2.0 / 12, KMScale::Feet},
        {"(1 + 2) * 1 in", 0, true, 3, KMScale::DecimalInches},
        {"(1 + 6/4) * 2 cm", 0, true, 5, KMScale::Centimeters},
        // Products and quotients keep the unit of their distance.
        {"2 ft * 3", 0, true, 6, KMScale::Feet},
        {"3 * 2 ft", 0, true, 6, KMScale::Feet},
        {"2 * 3 * 4 ft", 0, true, 24, KMScale::Feet},
        {"2 ft / 4", 0, true, 0.5, KMScale::Feet},
        {"2 ft / 1 in", 0, false, 0, 0},
        {"2 ft * -3", 0, false, 0, 0},
        {"2 * 3", KMScale::Points, true, 6, KMScale::Points},
        // Sums take the left operand's unit; a sign applies to the product after it.
        {"1 ft + 6 in", 0, true, 1.5, KMScale::Feet},
        {"-2 ft - 1 ft", 0, true, -3, KMScale::Feet},
        {"- -2 ft", 0, true, 2, KMScale::Feet},
        {"-2 ft * 3 + 1 ft", 0, true, -5, KMScale::Feet},
        {"2 ft * 3 - 4 in", 0, true, 6 - 4.0 / 12, KMScale::Feet},
        {"1 ft - 2 ft - 3 ft", 0, true, -4, KMScale::Feet},
        // Fractions and mixed notation.
        {"1/2 ft", 0, true, 0.5, KMScale::Feet},
        {"1 1/2 in", 0, true, 1.5, KMScale::DecimalInches},
        {"1/2/3 ft", 0, false, 0, 0},
        {"5 ft 3 in", 0, true, 5.25, KMScale::Feet},
        {"5 ft 3", 0, true, 5.25, KMScale::Feet},
        {"5 ft 3 1/2 in", 0, true, 5 + 3.5 / 12, KMScale::Feet},
        {"5'3\"", 0, true, 5.25, KMScale::FootMark},
        {"3p6", 0, true, 3.5, KMScale::Picas},
        {"1 yd 2 ft 3 in", 0, true, 1.75, KMScale::Yards},
        {"5 in 3", 0, false, 0, 0},
        {"2 m 3", 0, false, 0, 0},
        // Words, numbers and stray characters.
        {"5 FT", 0, true, 5, KMScale::Feet},
        {"5.", KMScale::Points, true, 5, KMScale::Points},
        {".5 cm", 0, true, 0.5, KMScale::Centimeters},
        {"\t3\n cm ", 0, true, 3, KMScale::Centimeters},
        {"1 furlong", 0, false, 0, 0},
        {"1 ft $", 0, false, 0, 0},
        {"1 ft + .", 0, false, 0, 0},
        {"", KMScale::Points, false, 0, 0},
        {"1/0 ft", 0, false, 0, 0},
        {"6 / 2.0 ft", 0, false, 0, 0},
    };
    LogCapture quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A marker no accepted case produces, so a write on the reject path shows up below.
        double value = -99;
        // Goes in as the default unit and comes back as the unit of the result.
        int units = c.defaultUnits;
        const bool accepted = KMDistanceParse(&value, &units, QString::fromUtf8(c.text), true);
        ASSERT_EQ(accepted, c.accepted);
        if (c.accepted) {
            EXPECT_NEAR(value, c.value, kTolerance);
            EXPECT_EQ(units, c.units);
        } else {
            EXPECT_EQ(value, -99) << "a rejected text writes nothing";
            EXPECT_EQ(units, c.defaultUnits);
        }
    }
}

// Division by zero is no grammar error: the parser accepts "1/0 ft" and leaves infinity in the
// context, and the wrapper is what turns it down. Null outputs are fine when only the verdict
// matters, as the finite "1/3 ft" shows.
TEST(KMScaleGrammar, InfiniteDistancesParseButAreNotHandedOut)
{
    KMParseContext context;
    context.startMarker = KMDistanceMarker;
    EXPECT_EQ(KMRunParser(context, QStringLiteral("1/0 ft")), KMParseAccepted);
    EXPECT_TRUE(std::isinf(context.distanceValue));
    EXPECT_FALSE(KMDistanceParse(nullptr, nullptr, QStringLiteral("1/0 ft")));
    EXPECT_TRUE(KMDistanceParse(nullptr, nullptr, QStringLiteral("1/3 ft")));
}

// Separates two kinds of rejection that share one result code. A token the grammar cannot place
// logs a syntax error; a well-formed text with an unknown word, no usable unit or no content at
// all is turned down silently.
TEST(KMScaleGrammar, ErrorsAreLoggedOnlyForSyntax)
{
    struct Case {
        const char* text;
        int result;
        const char* logged; // nullptr: nothing
    };
    const Case cases[] = {
        {"1 + 2 ft", KMParseRejected, "KMScale: error: syntax error"},
        {"1 ft $", KMParseRejected, "KMScale: error: syntax error"},
        {"3 .", KMParseRejected, "KMScale: error: syntax error"},
        {"1 furlong", KMParseRejected, nullptr},
        {"2.5", KMParseRejected, nullptr}, // no default unit
        {"5 in 3", KMParseRejected, nullptr},
        {"", KMParseRejected, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh capture for each case, so a line logged by one text cannot satisfy or spoil the
        // next.
        LogCapture log;
        KMParseContext context;
        context.startMarker = KMDistanceMarker;
        EXPECT_EQ(KMRunParser(context, QString::fromUtf8(c.text)), c.result);
        if (c.logged) {
            EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.logged)});
        } else {
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        }
    }
}

// Very deep input has to end in its own result code, not in a crash or a plain rejection. The
// limit lies somewhere between 5000 and 20000 open brackets. Signs use up the stack as well, and
// so does a flat run of quantities: 100 times "1 ft " is accepted, 6000 times is too much.
TEST(KMScaleGrammar, NestingBeyondTheStackLimitIsExhaustion)
{
    const auto nested = [](int depth) {
        return QString(depth, u'(') + QStringLiteral("1 ft") + QString(depth, u')');
    };
    struct Case {
        QString text;
        int result;
    };
    const Case cases[] = {
        {nested(100), KMParseAccepted},
        {nested(5000), KMParseAccepted},
        {nested(20000), KMParseExhausted},
        {QString(20000, u'-') + QStringLiteral("1 ft"), KMParseExhausted},
        {QStringLiteral("1 ft ").repeated(6000), KMParseExhausted},
        {QStringLiteral("1 ft ").repeated(100), KMParseAccepted},
    };
    for (const auto& c : cases) {
        LogCapture log;
        KMParseContext context;
        context.startMarker = KMDistanceMarker;
        // The message shows the first 40 characters only, since some texts run to tens of
        // thousands.
        EXPECT_EQ(KMRunParser(context, c.text), c.result) << c.text.left(40).toStdString();
        if (c.result == KMParseExhausted) {
            EXPECT_EQ(log.lines(), QStringList{QStringLiteral("KMScale: error: memory exhausted")});
        }
    }
}

// The paper side is converted to a unit that may stand on paper, so 1 mm becomes 0.1 cm and 1 ft
// becomes 12 in, while the display side keeps its own unit. Either both sides carry a unit or
// neither does, and both numbers must be positive. A percentage reads as that number to 100.
TEST(KMScaleGrammar, ScalesSetPaperAndDisplaySides)
{
    struct Case {
        const char* text;
        bool accepted;
        float paperNumber;
        int paperUnits;
        float displayNumber;
        int displayUnits;
    };
    // The scale starts in points; unitless scales keep its paper unit on both sides.
    const Case cases[] = {
        {"1 in = 10 ft", true, 1, KMScale::Inches, 10, KMScale::Feet},
        {"1 in : 10 ft", true, 1, KMScale::Inches, 10, KMScale::Feet},
        {"1:100", true, 1, KMScale::Points, 100, KMScale::Points},
        {"50%", true, 50, KMScale::Points, 100, KMScale::Points},
        {"1 mm = 1 m", true, 0.1f, KMScale::Centimeters, 1, KMScale::Meters},
        {"1 ft = 1 yd", true, 12, KMScale::Inches, 1, KMScale::Yards},
        {"1/2 in = 1 ft 6 in", true, 0.5f, KMScale::Inches, 1.5f, KMScale::Feet},
        {"1 in = 10", false, 0, 0, 0, 0},
        {"-1 in = 1 ft", false, 0, 0, 0, 0},
        {"0 in = 1 ft", false, 0, 0, 0, 0},
        {"1:0", false, 0, 0, 0, 0},
        {"1 = 10 ft", false, 0, 0, 0, 0},
        {"1 in = 10 yd 2", false, 0, 0, 0, 0},
        {"50 % 2", false, 0, 0, 0, 0},
        {"1 in = 10 ft extra", false, 0, 0, 0, 0},
    };
    LogCapture quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<KMScale> scale = makeRef<KMScale>();
        // A new scale takes its units from the preferences, so a known state is set first; the
        // unitless and the rejected cases are measured against it.
        scale->setDisplay(1, KMScale::Points, 1, KMScale::Points);
        // Without a scale the text is only checked, and the verdict has to match the one of the
        // real call below.
        EXPECT_EQ(KMScaleParse(nullptr, QString::fromUtf8(c.text)), c.accepted);
        ASSERT_EQ(KMScaleParse(scale.get(), QString::fromUtf8(c.text)), c.accepted);
        // A rejected text must leave the scale as it was set above, not half changed.
        if (!c.accepted) {
            EXPECT_EQ(scale->displayNumber(), 1);
            EXPECT_EQ(scale->paperUnits(), KMScale::Points);
            continue;
        }
        EXPECT_FLOAT_EQ(scale->paperNumber(), c.paperNumber);
        EXPECT_EQ(scale->paperUnits(), c.paperUnits);
        EXPECT_FLOAT_EQ(scale->displayNumber(), c.displayNumber);
        EXPECT_EQ(scale->displayUnits(), c.displayUnits);
    }
}

// Arguments run from unit, to unit, value. Two feet are 2 * 864 points, and divided by 72 points
// an inch that makes 24. The centimetre case needs a tolerance because its points factor is
// rounded.
TEST(KMScaleGrammar, ConformConvertsThroughPointsPerUnit)
{
    EXPECT_DOUBLE_EQ(conform(KMScale::Feet, KMScale::Inches, 2), 24);
    EXPECT_DOUBLE_EQ(conform(KMScale::Inches, KMScale::Inches, 7), 7);
    EXPECT_DOUBLE_EQ(conform(KMScale::Feet, KMScale::Miles, 0), 0);
    EXPECT_NEAR(conform(KMScale::Centimeters, KMScale::Inches, 2.54), 1, 1e-6);
}

TEST(KMScaleGrammar, CommaSeparatorReadsDecimalsBesidePoints)
{
    KMParseContext context;
    context.startMarker = KMDistanceMarker;
    // Set on the context itself, so the test needs no change of the process's locale.
    context.decimalSeparator = QStringLiteral(",");
    for (const char* text : {"2,5 cm", "2.5 cm", "2, 5 cm"}) {
        SCOPED_TRACE(text);
        LogCapture quiet;
        const int result = KMRunParser(context, QString::fromUtf8(text));
        if (QByteArray(text) == "2, 5 cm") {
            // The separator without digits is dropped: «2 5» is no quantity.
            EXPECT_EQ(result, KMParseRejected);
            continue;
        }
        ASSERT_EQ(result, KMParseAccepted);
        EXPECT_DOUBLE_EQ(context.distanceValue, double(2.5f));
        EXPECT_EQ(context.distanceUnits, KMScale::Centimeters);
    }
}

[[noreturn]] void readCommaDecimalsAndExit()
{
    // Has to come before the first parse, which fixes the separator for the rest of the process.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    double comma = 0, point = 0;
    int commaUnits = 0, pointUnits = 0;
    // Exact comparison is fine here, since 2.5 has an exact binary form. Any failed condition ends
    // in exit code 1.
    const bool ok = KMDistanceParse(&comma, &commaUnits, QStringLiteral("2,5 cm"))
        && KMDistanceParse(&point, &pointUnits, QStringLiteral("2.5 cm")) && comma == 2.5
        && point == 2.5 && commaUnits == KMScale::Centimeters
        && pointUnits == KMScale::Centimeters && KMParseDecimalSeparator() == QStringLiteral(",");
    // Leaves without exit handlers: the parent judges by the code alone.
    std::_Exit(ok ? 0 : 1);
}

// The lexer fixes the locale's separator on the process's first parse, so this runs in a fresh
// process whose default locale uses a comma.
TEST(KMScaleGrammarDeathTest, CommaLocaleAcceptsBothSeparators)
{
    // This style starts the test program anew for the child instead of only forking, so parses
    // made by earlier tests cannot have fixed the separator already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readCommaDecimalsAndExit(),
        ::testing::ExitedWithCode(0), "");
}

TEST(KMScaleGrammar, RandomTextNeverBreaksTheParser)
{
    // Characters of every token class, weighted towards the ones that build structure.
    const QString alphabet = QStringLiteral("0123456789 ..,,++--**//%%==::((((()))))ftinmcp'\"$\u00C5");
    // A fixed seed makes each run see the same texts, so a failure can be repeated.
    QRandomGenerator random(20261212);
    LogCapture quiet;
    int accepted = 0;
    constexpr int kRuns = 100000;
    constexpr int kMaxLength = 40;
    for (int run = 0; run < kRuns; ++run) {
        // The bound is exclusive, hence the + 1; lengths run from 0 to 40.
        const int length = random.bounded(kMaxLength + 1);
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        KMParseContext context;
        // The two remainders together go through all four pairings of grammar and default unit
        // every six runs: run 0 reads a distance without a default, run 1 a scale in points.
        context.startMarker = run % 2 ? KMScaleMarker : KMDistanceMarker;
        context.defaultUnits = run % 3 ? KMScale::Points : 0;
        const int result = KMRunParser(context, text);
        // Texts this short cannot nest deep enough to exhaust the stack, so that result would be a
        // failure too.
        ASSERT_TRUE(result == KMParseAccepted || result == KMParseRejected) << text.toStdString();
        accepted += result == KMParseAccepted;
    }
    // Guards the test itself: if no text were accepted, the random input would never have reached
    // the success path.
    EXPECT_GT(accepted, 0);
}
