// The SVG writer's numbers, lengths, path data, transforms, colours and path elements.
#include "export/KMSVGExportFilter.h"
#include "export/KMSVGSupport.h"
#include "export/XMLCFXMLTreeSink.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "KytoFoundation/KFFloatString.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>

#include <gtest/gtest.h>

TEST(KMSVGSupport, LengthsTakeTheLargestWholeUnit)
{
    // A length takes the largest unit in which it is a whole number. 612 points are 51pc, since
    // 612 / 12 = 51, while 100 is no multiple of 12 and stays 100pt; 20.32 cm are 8in, since 20.32
    // / 2.54 = 8. Zero and negative lengths become a bare 0, and a length within rounding distance
    // of zero still counts as whole, giving 0pc.
    struct Case {
        double length;
        unsigned unit;
        const char* text;
    };
    const Case cases[] = {
        {612, 9, "51pc"}, {100, 9, "100pt"}, {0, 9, "0"}, {-3, 9, "0"}, {1e-9, 9, "0pc"},
        {20.32, 13, "8in"}, {25, 12, "25mm"}, {20, 12, "2cm"}, {203.2, 12, "8in"}, {2.5, 13, "2.5cm"},
        {2, 4, "24in"}, {1, 6, "36in"}, {1.5, 14, "150cm"}, {3, 10, "3pc"}, {7.5, 0, "7.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KMStringForSVGLength(c.length, c.unit), QLatin1String(c.text)) << c.length << " unit " << c.unit;
    // The float nearest to 0.1 is slightly more than 0.1 and must not show its extra digits; minus
    // zero loses its sign.
    EXPECT_EQ(KMCreateStringForSVGCoordinate(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(KMCreateStringForSVGCoordinate(-0.0), QStringLiteral("0"));
}

TEST(KMSVGSupport, PathDataDropsTheMoveClosingLeaves)
{
    BezierPath triangle;
    triangle.moveToPoint({0, 0});
    triangle.lineToPoint({10, 0});
    triangle.lineToPoint({5, 7.5});
    triangle.closePath();
    // After closing, the path moves back to its own starting point. That move draws nothing, and
    // the expected text ends at Z without it.
    triangle.moveToPoint({0, 0});
    EXPECT_EQ(svgRepresentation(triangle), QStringLiteral("M 0 0 L 10 0 L 5 7.5 Z"));

    BezierPath curve;
    curve.moveToPoint({1, 2});
    // The end point comes first in this call and the two control points after it, whereas SVG's C
    // command puts the end point last. The numbers 7 8 therefore move to the end of the text.
    curve.curveToPoint({7, 8}, {3, 4}, {5, 6});
    EXPECT_EQ(svgRepresentation(curve), QStringLiteral("M 1 2 C 3 4 5 6 7 8"));
    EXPECT_EQ(svgRepresentation(BezierPath()), QString());
}

TEST(KMSVGSupport, TransformsUseTheSimplestForm)
{
    // Each form has to draw the same as the matrix. Scaling by -1 both ways is a half turn and may
    // be written as rotate(180), but flipping one axis is a reflection, which no rotation with a
    // single positive scale can express, so it stays a matrix.
    struct Case {
        QTransform transform;
        const char* text;
    };
    const Case cases[] = {
        {QTransform(), ""},
        {QTransform::fromTranslate(5, 0), "translate(5 0)"},
        {QTransform().rotate(90), "rotate(90)"},
        {QTransform::fromScale(2, 2), "scale(2)"},
        {QTransform::fromTranslate(1, 2).rotate(45).scale(3, 3), "translate(1 2) rotate(45) scale(3)"},
        {QTransform(1, 0, 0.5, 1, 0, 0), "matrix(1 0 0.5 1 0 0)"},
        {QTransform::fromScale(-1, -1), "rotate(180)"},
        {QTransform::fromScale(1, -1), "matrix(1 0 0 -1 0 0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(svgRepresentation(c.transform), QLatin1String(c.text)) << c.text;
}

TEST(KMSVGSupport, ColoursAreShortHexWithOpacityApart)
{
    // A colour is shortened when both hex digits of every component are equal: 0.2, 0.4 and 1 give
    // 33, 66 and ff, so #36f. The values fit scaling by 256 and dropping the fraction: 0.1 gives
    // 25.6, so 25 or hex 19, where rounding 0.1 of 255 could give 1a.
    EXPECT_EQ(css2Representation(Color::redColor()), QStringLiteral("#f00"));
    EXPECT_EQ(css2Representation(Color::colorWithCalibratedWhite(0.5)), QStringLiteral("#808080"));
    EXPECT_EQ(css2Representation(Color::colorWithCalibratedRed(0.2, 0.4, 1)), QStringLiteral("#36f"));
    EXPECT_EQ(css2Representation(Color::colorWithCalibratedRed(0.1, 0.5, 0.999)), QStringLiteral("#1980ff"));
    // The function fills two characters with no terminator, so the length is passed explicitly
    // below. A component below zero counts as zero.
    char digits[2];
    writeColorComponent(digits, -1);
    EXPECT_EQ(QByteArray(digits, 2), "00");

    // The opacity attribute appears only for a colour that is partly transparent. A pattern image
    // has no single colour to write, so it becomes "none", just as a missing colour does.
    struct Case {
        std::optional<Color> color;
        const char* xml;
    };
    const Case cases[] = {
        {Color::colorWithCalibratedRed(1, 0, 0, 0.5), "<r fill=\"#f00\" fill-opacity=\"0.5\"/>"},
        {Color::blueColor(), "<r fill=\"#00f\"/>"},
        {Color::colorWithPatternImage(QImage(2, 2, QImage::Format_ARGB32)), "<r fill=\"none\"/>"},
        {std::nullopt, "<r fill=\"none\"/>"},
    };
    for (const Case& c : cases) {
        auto sink = makeRef<XMLCFXMLTreeSink>();
        auto element = sink->openElement(QStringLiteral("r"));
        KMSVGExportFilter::setColorOnAttributes(c.color, QStringLiteral("fill"), QStringLiteral("fill-opacity"), element.get());
        // The element is still open here; closing the sink has to finish it before the data is
        // read.
        sink->close();
        EXPECT_EQ(QString::fromUtf8(sink->xmlData()), QLatin1String(c.xml));
    }
}

TEST(KMSVGSupport, PathsBecomeTheirSimplestElementUnlessDashesMustKeepTheirPhase)
{
    BezierPath line;
    line.moveToPoint({1, 2});
    line.lineToPoint({30, 40});
    // Dashes are laid out from the point where an element starts, and a rect, circle or ellipse
    // has a starting point of its own. With keepPhase those shapes therefore stay paths, while a
    // line starts at the same point either way and remains a line.
    struct Case {
        BezierPath path;
        bool keepPhase;
        const char* start;
    };
    const Case cases[] = {
        {BezierPath::bezierPathWithRect({10, 20, 30, 40}), false, "<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\"/>"},
        {BezierPath::bezierPathWithRect({10, 20, 30, 40}), true, "<path d=\"M 10 20 L "},
        {line, false, "<line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\"/>"},
        {line, true, "<line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\"/>"},
        {BezierPath::bezierPathWithOvalInRect({0, 0, 20, 20}), false, "<circle cx=\"10\" cy=\"10\" r=\"10\"/>"},
        {BezierPath::bezierPathWithOvalInRect({0, 0, 20, 10}), false, "<ellipse cx=\"10\" cy=\"5\" rx=\"10\" ry=\"5\"/>"},
        {BezierPath::bezierPathWithOvalInRect({0, 0, 20, 10}), true, "<path d=\"M "},
    };
    for (const Case& c : cases) {
        auto sink = makeRef<XMLCFXMLTreeSink>();
        if (auto element = KMSVGExportFilter::openElementForPath(c.path, c.keepPhase, sink.get()))
            element->close();
        sink->close();
        const QString xml = QString::fromUtf8(sink->xmlData());
        EXPECT_TRUE(xml.startsWith(QLatin1String(c.start))) << qPrintable(xml);
    }
    auto sink = makeRef<XMLCFXMLTreeSink>();
    // A path with nothing in it opens no element, so callers have to test the result before they
    // use it.
    EXPECT_FALSE(KMSVGExportFilter::openElementForPath(BezierPath(), false, sink.get()));
}

// The coordinate text is the shortest float text that reads back, as the foundation writes it.
TEST(KMSVGSupport, CoordinatesAreTheShortestTextThatReadsBack)
{
    QList<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 70.0f, 0.1f, 0.872f, 1e-9f, 1.1920929e-07f, 123456.7f, 999999.9f,
                           1e6f, 3.4028235e38f, -2.5e-38f, 1.4e-45f, 16777217.0f, 0.3333333f, 612.0f,
                           999999.0f, -999999.0f, 100000.0f, -120.0f, 1e7f};
    // A fixed seed and unsigned arithmetic that wraps give the same bit patterns on every run.
    // Patterns that are infinite or not a number are left out, as they have no coordinate text to
    // read back.
    quint32 bits = 0x3f800001u;
    for (int i = 0; i < 2000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.append(value);
    }
    // Counts the significant digits before any exponent. Zeros ahead of the first other digit do
    // not count, later ones do: 0.012 has two and 100000 has six.
    const auto digitsOf = [](const QString& text) {
        const QString mantissa = text.section(QLatin1Char('e'), 0, 0);
        qsizetype count = 0;
        bool leading = true;
        for (const QChar c : mantissa)
            if (c.isDigit() && !(leading && c == QLatin1Char('0'))) {
                ++count;
                leading = false;
            }
        return count;
    };
    for (const float value : std::as_const(values)) {
        const QString text = KMCreateStringForSVGCoordinate(value);
        // As short as the foundation's text, in the same form; only an exact tie in the last digit
        // may round the other way.
        const QString foundation = KFShortestFloatString(value);
        EXPECT_EQ(digitsOf(text), digitsOf(foundation)) << text.toStdString() << " " << foundation.toStdString();
        EXPECT_EQ(text.contains(QLatin1Char('e')), foundation.contains(QLatin1Char('e'))) << text.toStdString();
        // Below a million a whole number is written out in full, so there is no last digit to
        // round and the two texts must be identical.
        if (std::abs(value) < 1e6f && value == std::trunc(value)) {
            EXPECT_EQ(text, foundation) << "a whole number is its digits alone";
        }
        float back = 0;
        EXPECT_TRUE(KFFloatFromString(text, &back) && back == value) << text.toStdString();
    }
}

// Every coordinate is %g's text at the least precision that reads back as the same float, and
// never under six digits: byte for byte, across the magnitudes drawings use and their edges.
TEST(KMSVGSupport, CoordinatesAreGeneralFormAtTheLeastPrecisionThatReadsBack)
{
    // Tries rising precisions and returns the first text that reads back as the same float.
    // Precisions 1 to 6 all print with six digits, and nine digits identify every float, so the
    // loop always ends.
    const auto reference = [](float value) {
        char text[64];
        for (int digits = 1;; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", std::max(digits, 6), double(value));
            if (float(std::strtod(text, nullptr)) == value || digits == 9)
                return QString::fromLatin1(text);
        }
    };
    QList<float> values = {1e-4f, 9.99999e-5f, 1.00001e-4f, 0.000123456789f, 999999.94f, 1234567.5f, 9999999.0f,
                           16.671875f, 87.94111f, -126.302086f, 0.0625f, 8388607.5f, 0.1f, 3.0517578e-05f};
    // The spacing of floats changes at each power of two, being finer just below it than above.
    // The neighbours on both sides are therefore tested along with the power itself.
    for (int power = -20; power <= 24; ++power) {
        const float edge = std::ldexp(1.0f, power);
        values << edge << std::nextafter(edge, 0.0f) << std::nextafter(edge, 2 * edge) << -edge;
    }
    quint32 state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // The upper 24 bits give a fraction from 0 up to but not including 1, and the lowest bit
        // chooses the sign.
        state = state * 1664525u + 1013904223u;
        // Log-uniform from 1e-5 to 1e8.
        values << float(std::pow(10.0, -5 + 13.0 * (state >> 8) / double(1 << 24))) * ((state & 1) ? -1.0f : 1.0f);
    }
    // Halves down to 1024ths, written from their exact digits where those are the shortest: at
    // every scale, and where the exact digits stop being the shortest (a float's step outgrows the
    // last digit's five) just above each power of two.
    for (int bits = 1; bits <= 11; ++bits) {
        for (int i = 0; i < 2000; ++i) {
            state = state * 1664525u + 1013904223u;
            const double magnitude = std::pow(2.0, -bits + (18.0 + bits) * (state >> 8) / double(1 << 24));
            // Rounds to the nearest multiple of 2 to the power -bits. With bits = 2, for example,
            // 5.3 becomes 21.2, then 21, then 5.25.
            const float value = float(std::ldexp(std::round(std::ldexp(magnitude, bits)), -bits));
            values << ((state & 1) ? -value : value);
        }
    }
    for (int power = -10; power <= 18; ++power)
        for (int step = 1; step <= 64; ++step)
            values << float(std::ldexp(1.0, power) + std::ldexp(double(step), -10));
    // The digits are found by exact rounding in whole numbers down to about 1e-13 and up to 2^23:
    // the small magnitudes with their exponent form, both ends of that range, and floats of any
    // bit pattern, which reach the trial beyond it.
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        values << float(std::pow(10.0, -14 + 10.0 * (state >> 8) / double(1 << 24)));
        state = state * 1664525u + 1013904223u;
        float any = 0;
        std::memcpy(&any, &state, sizeof any);
        // Zero is skipped because minus zero would differ: %g prints "-0" where the coordinate
        // text is "0".
        if (std::isfinite(any) && any != 0)
            values << any;
    }
    for (const float edge : {std::ldexp(1.0f, 23), std::ldexp(1.0f, -77), std::ldexp(1.0f, -78), 1e6f, 1e-4f, 1e-5f})
        values << edge << std::nextafter(edge, 0.0f) << std::nextafter(edge, 2 * edge);
    // The first mismatch stops the test rather than reporting thousands of values. Nine digits in
    // the message are enough to identify the exact float.
    for (const float value : std::as_const(values))
        ASSERT_EQ(KMCreateStringForSVGCoordinate(value), reference(value)) << std::setprecision(9) << value;
}
