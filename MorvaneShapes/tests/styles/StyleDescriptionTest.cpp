/*
 * Checks the wording of style descriptions and the dash arrays that stroke patterns put on a path.
 * Table rows each start from a fresh style or stroke, so no row sees another's edits, while the
 * line element test changes one element step by step and depends on its order of calls. A
 * description is built from the current settings and limited by filter bits. Expected strings are
 * compared whole, separators included.
 */
#include "StyleTestSupport.h"

#include "shapes/LineEnd.h"
#include "shapes/Shape.h"

#include <gtest/gtest.h>

#include <functional>

using namespace StyleTest;

TEST(StyleDescriptions, StylesAndElementsDescribeThemselves)
{
    // describe both edits the style and returns the text, so a row can question one element or the
    // whole style.
    struct Case {
        const char* expected;
        std::function<QString(MorvaneStyle*)> describe;
    };
    // The returned lambda captures edit by value because the parameter is gone once this helper
    // has returned.
    const auto fill = [](std::function<void(FillStyleElement*)> edit) {
        return [edit](MorvaneStyle* s) {
            edit(s->fillStyle());
            return s->fillStyle()->shortHumanReadableDescription(StyleFilterAll);
        };
    };
    const auto stroke = [](std::function<void(StrokeStyleElement*)> edit) {
        return [edit](MorvaneStyle* s) {
            edit(s->strokeStyle());
            return s->strokeStyle()->shortHumanReadableDescription(StyleFilterAll);
        };
    };
    // No filter bit is passed here, yet the rows expect the full "Text:" wording, so this element
    // must describe itself even at 0.
    const auto text = [](std::function<void(TextPositionStyleElement*)> edit) {
        return [edit](MorvaneStyle* s) {
            edit(s->textPositionStyle());
            return s->textPositionStyle()->shortHumanReadableDescription(0);
        };
    };
    const Case cases[] = {
        {"Fill:White", fill([](FillStyleElement*) {})},
        {"No Fill", fill([](FillStyleElement* f) { f->setDraws(false); })},
        {"Linear:Red to Light Gray", fill([](FillStyleElement* f) {
             // The row sets no gradient colour, so "Light Gray" is the end colour that a fresh
             // solid style already has.
             f->setColor(kRed);
             f->setFillType(2);
         })},
        {"Linear:White to Red to Blue", fill([](FillStyleElement* f) {
             f->setFillType(2);
             f->setTripleBlend(true);
             f->setMiddleColor(kRed);
             f->setGradientColor(kBlue);
         })},
        {"Radial:White to Blue", fill([](FillStyleElement* f) {
             // Triple blend is on, yet the radial text names just the two end colours, unlike the
             // linear row above.
             f->setFillType(3);
             f->setTripleBlend(true);
             f->setGradientColor(kBlue);
         })},
        {"", fill([](FillStyleElement* f) { f->setFillType(9); })},
        {"Stroke:Black", stroke([](StrokeStyleElement*) {})},
        {"No Stroke", stroke([](StrokeStyleElement* s) { s->setDraws(false); })},
        {"Stroke:2pt Double Dashed Rounded Black", stroke([](StrokeStyleElement* s) {
             // Words appear for settings that leave their defaults: width 2 gives "2pt", the gap
             // "Double", the pattern "Dashed" and the corner radius "Rounded".
             s->setLineWidth(2);
             s->setGapWidth(0.5f);
             s->setLinePattern(3);
             s->setCornerRadius(4);
         })},
        {"Stroke:0.5pt Red", stroke([](StrokeStyleElement* s) {
             s->setLineWidth(0.5f);
             s->setColor(kRed);
         })},
        {"Text:Centered", text([](TextPositionStyleElement*) {})},
        {"Text:Top-Left", text([](TextPositionStyleElement* t) {
             // Vertical codes 0 and 2 read Top and Bottom; horizontal codes 0, 2 and 3 read Left,
             // Right and Justified. An axis left centered is not mentioned if the other has a
             // word.
             t->setVerticalPlacement(0);
             t->setHorizontalAlignment(0);
         })},
        {"Text:Bottom-Justified", text([](TextPositionStyleElement* t) {
             t->setVerticalPlacement(2);
             t->setHorizontalAlignment(3);
         })},
        {"Text:Left", text([](TextPositionStyleElement* t) { t->setHorizontalAlignment(0); })},
        {"Text:Right", text([](TextPositionStyleElement* t) { t->setHorizontalAlignment(2); })},
        {"Text:Top", text([](TextPositionStyleElement* t) { t->setVerticalPlacement(0); })},
        {"Text:Offset", text([](TextPositionStyleElement* t) { t->setTextScale({0, 0, 0.5, 1}); })},
        {"Text:Autosizing, Rotated", text([](TextPositionStyleElement* t) {
             t->setTextFlow(2);
             t->setRotation(15);
         })},
        {"Fill:White, Stroke:Black", [](MorvaneStyle* s) {
             // A shadow that does not draw is dropped from the style's text; the next row shows
             // that it draws by default.
             s->shadowStyle()->setDraws(false);
             return s->shortHumanReadableDescription();
         }},
        {"Fill:White, Stroke:Black, Shadow:Black", [](MorvaneStyle* s) { return s->shortHumanReadableDescription(); }},
        {"Stroke:Black", [](MorvaneStyle* s) { return s->shortHumanReadableDescription(StyleFilterStroke); }},
    };
    for (const Case& c : cases) {
        Ref<MorvaneStyle> style = solidStyle();
        EXPECT_EQ(c.describe(style.get()), QString::fromUtf8(c.expected));
    }
}

TEST(StyleDescriptions, LineElementsDescribeTypeAndArrowsUnderTheirBits)
{
    // Runs before the line ends are read; the size check then stops the test before first() could
    // be called on an empty list.
    Shape::initialize();
    ASSERT_GE(LineEnd::allLineEnds().size(), 1);
    Ref<LineStyleElement> line = makeRef<LineStyleElement>();
    line->setLineType(LineStyleElement::OrthogonalLine);
    EXPECT_EQ(line->shortHumanReadableDescription(StyleFilterLineType | StyleFilterStroke),
              QStringLiteral("Orthogonal, Stroke:Black"));
    line->setLineType(LineStyleElement::BezierLine);
    EXPECT_EQ(line->shortHumanReadableDescription(StyleFilterLineType), QStringLiteral("Bezier"));
    EXPECT_EQ(line->shortHumanReadableDescription(StyleFilterArrows), QStringLiteral("No Arrows"));
    // Each end gets its own copy. One arrow is named by its end, and setting the second turns the
    // text into plain "Arrows".
    line->setHeadArrow(LineEnd::allLineEnds().first()->copy());
    EXPECT_EQ(line->shortHumanReadableDescription(StyleFilterArrows), QStringLiteral("Head Arrow"));
    line->setTailArrow(LineEnd::allLineEnds().first()->copy());
    EXPECT_EQ(line->shortHumanReadableDescription(StyleFilterArrows), QStringLiteral("Arrows"));
    EXPECT_EQ(line->shortHumanReadableDescription(StyleFilterStroke), QStringLiteral("Stroke:Black"));
}

// The dash of a pattern scales with the stroke width, never below one point per unit.
TEST(StrokeDashes, PatternsScaleWithTheWidthAndUnknownNumbersDrawSolid)
{
    struct Case {
        qint32 pattern;
        float width;
        QList<float> dash;
    };
    // Each unit length is multiplied by the larger of width and 1: pattern 3 is {8, 4, 1, 4}, so
    // width 3 gives {24, 12, 3, 12} and width 0.5 leaves it as it is. Pattern 24 still dashes,
    // while 0, 25 and -1 give an empty dash.
    const Case cases[] = {
        {1, 0.5f, {4, 4}},   {1, 3, {12, 12}}, {3, 0.5f, {8, 4, 1, 4}}, {3, 3, {24, 12, 3, 12}},
        {24, 3, {6, 6}},     {0, 3, {}},       {25, 3, {}},             {-1, 3, {}},
    };
    for (const Case& c : cases) {
        Ref<StrokeStyleElement> stroke = makeRef<StrokeStyleElement>();
        stroke->setLineWidth(c.width);
        stroke->setLinePattern(c.pattern);
        stroke->setLineJoin(StrokeStyleElement::kBevelJoin);
        BezierPath path;
        // The path starts with a foreign dash and phase, so the solid rows pass only if the call
        // clears them.
        path.setLineDash({1, 1}, 3);
        stroke->setLinePatternAndCapsAndCornersOnBezierPath(path);
        EXPECT_EQ(path.lineDash(), c.dash) << c.pattern << " at " << c.width;
        EXPECT_EQ(path.lineDashPhase(), 0);
        EXPECT_EQ(path.lineJoinStyle(), NSBevelLineJoinStyle);
        EXPECT_EQ(path.lineCapStyle(), NSRoundLineCapStyle);
    }
    // Lengths alternate between drawn and skipped, hence the even count. The bounds are asserted
    // first because the loop below uses count as an array index.
    for (const KMStrokeDash& dash : KMStrokeDashes) {
        ASSERT_TRUE(dash.count >= 0 && dash.count <= 6 && dash.count % 2 == 0);
        for (int i = dash.count; i < 6; ++i)
            EXPECT_EQ(dash.lengths[i], 0);
    }
}
