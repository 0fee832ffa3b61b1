/*
 * Draws a table of fills and shadows as one picture and compares it with a stored reference image.
 * Each table entry carries its shape, its shadow values and a function that sets up the fill. The
 * test turns each entry into a graphic, applies both styles, puts it on a shared canvas and
 * renders that canvas once. An entry's index decides its place on the sheet, so reordering the
 * table changes the expected picture.
 */
#include "CanvasTestSupport.h"
#include "PaintTestSupport.h"
#include "SheetTestSupport.h"
#include "TestSupport.h"

#include "styles/FillDrawing.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasTest;
using namespace PaintTest;
using namespace StyleTest;

namespace FillShadowSheetTest {

// A 10-pixel pattern of two colours in opposite quarters.
QImage quarters(bool translucent)
{
    // Pixel (2, 2) is yellow and (7, 2) is blue. Only the blue quarters turn translucent, at alpha
    // 90, so one tile mixes clear and opaque pixels.
    QImage image(10, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, ((x < 5) != (y < 5)) ? QColor(30, 110, 200, translucent ? 90 : 255)
                                                           : QColor(250, 200, 40));
    return image;
}

} // namespace FillShadowSheetTest

using FillShadowSheetTest::quarters;

// Every kind of fill (solid, linear and radial with two and three colours through the
// painter's gradient and through blend images, opaque and translucent patterns) on turned
// rectangles and ovals, each with a shadow of another fuzziness, offset and colour.
TEST(FillShadowRendering, EveryFillTypeWithShadowsMatchesTheReferenceSheet)
{
    struct Cell {
        bool oval;
        float rotation;
        float fuzziness;
        QPointF vector;
        std::function<void(FillStyleElement*)> fill;
    };
    // Some of the fill functions capture these two colours by reference, so both must outlive the
    // loop that calls them.
    const Color green = Color::colorWithCalibratedRed(0.1, 0.8, 0.2);
    const Color halfBlue = Color::colorWithCalibratedRed(0, 0.2, 1, 0.5);
    const Cell cells[] = {
        {false, 0, 0, {0, 4}, [](FillStyleElement* f) { f->setColor(kRed); }},
        {false, 0, 2, {0, 4}, [](FillStyleElement* f) {
             f->setFillType(2);
             f->setColor(kRed);
             f->setGradientColor(kBlue);
         }},
        {false, 20, 4, {3, 5}, [&](FillStyleElement* f) {
             f->setFillType(2);
             f->setTripleBlend(true);
             // Pure green lies 30% of the way along; at 65%, half of the remaining 70%, the colour
             // is an even mix of green and blue.
             f->setMiddleFraction(0.3f);
             f->setColor(kRed);
             f->setMiddleColor(green);
             f->setGradientColor(kBlue);
             f->setGradientAngle(0);
         }},
        {true, 0, 8, {0, 4}, [](FillStyleElement* f) {
             f->setFillType(3);
             // The centre is an offset from the middle in fractions of the size: on 70 × 50 this
             // is 17.5 to the right and 12.5 up.
             f->setGradientCenter({0.25, -0.25});
             f->setColor(Color::whiteColor());
             f->setGradientColor(kBlue);
         }},
        {true, 0, 16, {6, 6}, [&](FillStyleElement* f) {
             f->setFillType(3);
             f->setTripleBlend(true);
             f->setColor(Color::colorWithCalibratedRed(1, 1, 0));
             f->setMiddleColor(kRed);
             f->setGradientColor(kBlue);
         }},
        {false, 0, 8, {6, 6}, [&](FillStyleElement* f) {
             f->setFillType(2);
             // One translucent colour is enough to rule out the painter's gradient, so this goes
             // through the blend image.
             f->setColor(kHalfRed);
             f->setGradientColor(kBlue);
             f->setGradientAngle(45);
         }},
        {true, 0, 4, {0, 4}, [&](FillStyleElement* f) {
             f->setFillType(3);
             // This is the bottom-right corner of the bounds, outside the oval, so the pure start
             // colour never shows.
             f->setGradientCenter({0.5, 0.5});
             f->setColor(Color::colorWithCalibratedRed(1, 1, 1, 0.9));
             f->setGradientColor(halfBlue);
         }},
        {false, 10, 8, {0, 4}, [&](FillStyleElement* f) {
             f->setFillType(2);
             f->setTripleBlend(true);
             f->setMiddleFraction(0.25f);
             f->setColor(kHalfRed);
             f->setMiddleColor(green);
             f->setGradientColor(kBlue);
         }},
        {false, 0, 8, {0, 4}, [](FillStyleElement* f) { f->setColor(Color::colorWithPatternImage(quarters(false))); }},
        {false, 15, 8, {0, 4}, [](FillStyleElement* f) { f->setColor(Color::colorWithPatternImage(quarters(true))); }},
        {true, 0, 24, {0, 8}, [](FillStyleElement* f) {
             f->setFillType(2);
             // A pattern as the start colour also needs the blend image, where its pixels fade
             // towards red.
             f->setColor(Color::colorWithPatternImage(quarters(false)));
             f->setGradientColor(kRed);
         }},
        {false, 0, 64, {0, 0}, [](FillStyleElement* f) { f->setColor(Color::colorWithCalibratedRed(0.9, 0.9, 1)); }},
    };
    const SheetTest::SheetGrid grid{4, QSizeF(130, 110)};
    CanvasFixture f;
    for (int i = 0; i < int(std::size(cells)); ++i) {
        const Cell& cell = cells[i];
        Ref<PaintedGraphic> g = painted(grid.place(i, QPointF(30, 25), QSizeF(70, 50)), cell.rotation);
        g->oval = cell.oval;
        cell.fill(g->style()->fillStyle());
        ShadowStyleElement* shadow = g->style()->shadowStyle();
        shadow->setFuzziness(cell.fuzziness);
        shadow->setShadowVector(cell.vector);
        // Index 11 is the last cell, with fuzziness 64 and no offset; an entry inserted before it
        // would take this colour instead.
        if (i == 11)
            shadow->setColor(Color::colorWithCalibratedRed(0.1, 0.2, 0.8, 0.9));
        f.canvas->addGraphicToLayerIndex(g, 0);
    }
    const QImage image = grid.render(f.canvas.get(), qsizetype(std::size(cells)));
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("fill-shadow-sheet.png"))));
}
