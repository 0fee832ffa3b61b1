#include "PaintTestSupport.h"
#include "QuickDrawLog.h"
#include "TestSupport.h"

#include "Graphics/PictReader.h"
#include "geometry/KMQuickDraw.h"
#include "styles/FillBlendGeometry.h"
#include "styles/FillDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PaintTest;
using namespace StyleTest;

namespace {

const Color kGreen = Color::colorWithCalibratedRed(0, 1, 0);

struct Rgba {
    int r, g, b, a;
};

Rgba bytesAt(const QImage& image, int x, int y)
{
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

Rgba deviceAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

::testing::AssertionResult near(Rgba actual, Rgba expected, int tolerance = 0)
{
    const bool ok = std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance
        && std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                         << actual.a << ") instead of (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ", " << expected.a << ")";
}

// A gradient fill on a painted graphic: red to blue (through green with three colours).
Ref<PaintedGraphic> gradientGraphic(qint32 type, bool triple, float fraction, QRectF bounds = {0, 0, 100, 10})
{
    Ref<PaintedGraphic> g = painted(bounds);
    FillStyleElement* fill = g->style()->fillStyle();
    fill->setColor(kRed);
    fill->setGradientColor(kBlue);
    fill->setMiddleColor(kGreen);
    fill->setFillType(type);
    fill->setTripleBlend(triple);
    fill->setMiddleFraction(fraction);
    fill->setGradientAngle(0);
    return g;
}

QImage blendOf(PaintedGraphic* g, bool triple, quint32 width, quint32 height)
{
    return FillDrawing(*g->style()->fillStyle(), *g, nullptr).blendImage(triple, g->rotation(), width, height);
}

// An 8 × 8 pattern of four 4 × 4 quadrants: red, green / blue, yellow; one quadrant half clear
// when translucent.
QImage quadrants(bool translucent)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const QColor c = y < 4 ? (x < 4 ? QColor(255, 0, 0) : QColor(0, 255, 0))
                                   : (x < 4 ? QColor(0, 0, 255) : QColor(255, 255, 0, translucent ? 128 : 255));
            image.setPixelColor(x, y, c);
        }
    return image;
}

} // namespace

// The blend geometry: the projected length of a turned rectangle, the farthest corner from a
// radial centre, and the fraction at chosen pixels.
TEST(FillBlendGeometry, SizesRadiiAndFractions)
{
    struct SizeCase {
        float angle, width, height, expected;
    };
    for (const SizeCase& c : {SizeCase{0, 100, 50, 100}, SizeCase{90, 100, 50, 50}, SizeCase{180, 100, 50, 100},
                              SizeCase{45, 100, 100, float(100 * std::sqrt(2.0))}, SizeCase{30, 80, 20, 79.282f}})
        EXPECT_NEAR(FillBlendGeometry::linearFillSize(c.angle, c.width, c.height).width(), c.expected, 1e-3)
            << c.angle;

    EXPECT_NEAR(FillBlendGeometry::maxRadiusRotation({0, 0}, 0, 60, 80), 50, 1e-4);
    EXPECT_NEAR(FillBlendGeometry::maxRadiusRotation({30, 40}, 0, 60, 80), 100, 1e-4) << "centre in a corner";
    EXPECT_NEAR(FillBlendGeometry::maxRadiusRotation({30, 40}, 73, 60, 80), 100, 1e-3) << "turning changes no distance";

    const FillBlendGeometry linear(FillStyleElement::LinearFill, 0, {}, 0, 100, 10);
    EXPECT_FLOAT_EQ(linear.fraction(0, 5, 100, 10), 0);
    EXPECT_FLOAT_EQ(linear.fraction(25, 0, 100, 10), 0.25f);
    const FillBlendGeometry down(FillStyleElement::LinearFill, 90, {}, 0, 10, 100);
    EXPECT_FLOAT_EQ(down.fraction(3, 75, 10, 100), 0.75f) << "90 degrees runs from top to bottom";

    // Centre (0.5, 0.5), the bottom-right corner: fraction 1 only at the top-left pixel.
    const FillBlendGeometry radial(FillStyleElement::RadialFill, 0, {0.5, 0.5}, 0, 50, 50);
    EXPECT_FLOAT_EQ(radial.fraction(0, 0, 50, 50), 1.0f);
    for (const QPoint p : {QPoint(1, 0), QPoint(0, 1), QPoint(49, 0), QPoint(0, 49), QPoint(49, 49)})
        EXPECT_LT(radial.fraction(p.x(), p.y(), 50, 50), 1.0f) << p.x() << "," << p.y();
    const FillBlendGeometry flat(FillStyleElement::RadialFill, 0, {0, 0}, 0, 0, 0);
    EXPECT_EQ(flat.fraction(0, 0, 0, 0), 0) << "a zero radius gives fraction 0";
}

// Blend image bytes at chosen pixels: the even mix of two colours a quarter of the way along,
// the middle colour there with three, translucent colours premultiplied, and the radial forms.
TEST(FillBlendImage, TwoAndThreeColourBlendsAtChosenPixels)
{
    struct Case {
        const char* name;
        qint32 type;
        bool triple;
        float fraction;
        QPoint pixel;
        Rgba expected;
    };
    const Case cases[] = {
        {"linear start", 2, false, 0.25f, {0, 4}, {255, 0, 0, 255}},
        {"linear even mix at the fraction", 2, false, 0.25f, {25, 4}, {127, 0, 127, 255}},
        {"linear past the mix", 2, false, 0.25f, {62, 4}, {64, 0, 190, 255}},
        {"linear three, middle at the fraction", 2, true, 0.25f, {25, 4}, {0, 255, 0, 255}},
        {"linear three, first half", 2, true, 0.25f, {12, 4}, {132, 122, 0, 255}},
        {"linear three, second half", 2, true, 0.25f, {70, 4}, {0, 102, 153, 255}},
        {"middle fraction 0: even mix at the start", 2, false, 0.0f, {0, 4}, {127, 0, 127, 255}},
        {"middle fraction 1: end colour at the far corner", 3, false, 1.0f, {0, 0}, {0, 0, 255, 255}},
        {"three, middle fraction 1: end colour at the far corner", 3, true, 1.0f, {0, 0}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        Ref<PaintedGraphic> g = gradientGraphic(c.type, c.triple, c.fraction, {0, 0, 100, 10});
        if (c.type == FillStyleElement::RadialFill)
            g->style()->fillStyle()->setGradientCenter({0.5, 0.5});
        const QImage image = blendOf(g.get(), c.triple, 100, 10);
        ASSERT_EQ(image.size(), QSize(100, 10)) << c.name;
        EXPECT_TRUE(near(bytesAt(image, c.pixel.x(), c.pixel.y()), c.expected, 1)) << c.name;
    }

    // Radial, centre (0.5, 0.5) of a 50 × 50 image: the start colour near the bottom-right
    // corner, the even mix where the fraction is 0.25, the end colour at the top-left pixel.
    Ref<PaintedGraphic> radial = gradientGraphic(3, false, 0.25f, {0, 0, 50, 50});
    radial->style()->fillStyle()->setGradientCenter({0.5, 0.5});
    const QImage disc = blendOf(radial.get(), false, 50, 50);
    EXPECT_TRUE(near(bytesAt(disc, 0, 0), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(near(bytesAt(disc, 49, 49), {244, 0, 10, 255}, 1));
    // Fraction 0.25 of the radius sqrt(2)·50 lies 17.68 pixels from (50, 50): pixel (37.5, 37.5).
    const Rgba quarter = bytesAt(disc, 37, 37);
    EXPECT_NEAR(quarter.r, 127, 6);
    EXPECT_NEAR(quarter.b, 127, 6);

    // Three colours around the same centre: red to green by fraction 0.25, then on to blue.
    Ref<PaintedGraphic> triple = gradientGraphic(3, true, 0.25f, {0, 0, 50, 50});
    triple->style()->fillStyle()->setGradientCenter({0.5, 0.5});
    const QImage rings = blendOf(triple.get(), true, 50, 50);
    EXPECT_TRUE(near(bytesAt(rings, 49, 49), {234, 20, 0, 255}, 1));
    EXPECT_TRUE(near(bytesAt(rings, 37, 37), {0, 251, 3, 255}, 1));
    EXPECT_TRUE(near(bytesAt(rings, 0, 0), {0, 0, 255, 255}, 0));

    // A translucent start colour is premultiplied.
    Ref<PaintedGraphic> clear = gradientGraphic(2, false, 0.5f);
    clear->style()->fillStyle()->setColor(kHalfRed);
    EXPECT_TRUE(near(bytesAt(blendOf(clear.get(), false, 100, 10), 0, 0), {127, 0, 0, 127}, 0));
}

// A plain gradient is computed at no more than 256 × 256; a blend with pattern colours at the
// drawing's size reduced to about a million pixels, and at the plain size with its patterns
// dropped when that reduction leaves nothing.
TEST(FillBlendImage, SizeCapsAndPatternReduction)
{
    EXPECT_EQ(blendOf(gradientGraphic(2, false, 0.5f).get(), false, 1000, 400).size(), QSize(256, 256));
    EXPECT_EQ(blendOf(gradientGraphic(2, false, 0.5f).get(), false, 100, 50).size(), QSize(100, 50));
    EXPECT_EQ(FillDrawing::reducedToPatternLimit(2048, 1024), QSize(1024, 512));
    EXPECT_EQ(FillDrawing::reducedToPatternLimit(1024, 1024), QSize(1024, 1024));

    Ref<PaintedGraphic> g = gradientGraphic(2, false, 0.5f);
    g->style()->fillStyle()->setColor(Color::colorWithPatternImage(quadrants(false)));
    EXPECT_EQ(blendOf(g.get(), false, 2048, 1024).size(), QSize(1024, 512));
    // The start is the pattern's red quadrant, blending towards blue.
    EXPECT_TRUE(near(bytesAt(blendOf(g.get(), false, 2048, 1024), 1, 1), {255, 0, 0, 255}, 1));

    const QImage strip = blendOf(g.get(), false, 4000000, 1);
    ASSERT_EQ(strip.size(), QSize(256, 1));
    EXPECT_TRUE(near(bytesAt(strip, 0, 0), {0, 0, 0, 0}, 0)) << "a dropped pattern blends as zero components";

    Ref<PaintedGraphic> tiles = painted({0, 0, 10, 10});
    tiles->style()->fillStyle()->setColor(Color::colorWithPatternImage(quadrants(true)));
    FillDrawing drawing(*tiles->style()->fillStyle(), *tiles, nullptr);
    EXPECT_EQ(drawing.patternImage(2048, 1024).size(), QSize(1024, 512));
    EXPECT_EQ(drawing.patternImage(300, 300).size(), QSize(300, 300)) << "no 256 cap for patterns";
}

// Pattern pixels wrap around the pattern, rows and columns in any direction; three-sample
// bitmaps are opaque; any translucent pixel counts as alpha.
TEST(FillPatternBitmap, WrappedComponentsAndAlpha)
{
    const QImage bitmap = FillDrawing::bitmapForColor(Color::colorWithPatternImage(quadrants(true)));
    ASSERT_EQ(bitmap.size(), QSize(8, 8));
    EXPECT_FLOAT_EQ(FillDrawing::componentsAt(bitmap, 9, 1).red, 1.0f);
    EXPECT_FLOAT_EQ(FillDrawing::componentsAt(bitmap, 4, 12).alpha, 128 / 255.0f);
    EXPECT_FLOAT_EQ(FillDrawing::componentsAt(bitmap, -1, -1).alpha, 128 / 255.0f) << "wrapped, never outside";
    EXPECT_TRUE(FillDrawing::bitmapHasAlpha(bitmap));
    EXPECT_FALSE(FillDrawing::bitmapHasAlpha(FillDrawing::bitmapForColor(Color::colorWithPatternImage(quadrants(false)))));
    EXPECT_FALSE(FillDrawing::bitmapHasAlpha(QImage()));
    EXPECT_TRUE(FillDrawing::bitmapForColor(kRed).isNull());

    QImage rgb(2, 1, QImage::Format_RGB888);
    rgb.fill(QColor(0, 51, 255));
    EXPECT_FLOAT_EQ(FillDrawing::componentsAt(rgb, 1, 0).alpha, 1.0f);
    EXPECT_FLOAT_EQ(FillDrawing::componentsAt(rgb, 1, 0).green, 0.2f);
    EXPECT_FALSE(FillDrawing::bitmapHasAlpha(rgb));
}

// Which gradients the painter may draw: opaque colours of one family, outside PostScript
// printing, with the process switch on and the view not asking for old gradients.
TEST(FillPlatformGradient, IsUsedOnlyWhereItCanShowTheColours)
{
    struct Case {
        const char* name;
        Color start;
        Color end;
        bool printEPS;
        bool oldGradients;
        bool allowed;
        bool expected;
    };
    const Color cmyk = Color::colorWithDeviceCyan(1, 0, 0, 0);
    const Color grey = Color::colorWithCalibratedWhite(0.5);
    const Color named = Color::namedColor("Apple", "Red", kRed);
    const Case cases[] = {
        {"opaque RGB", kRed, kBlue, false, false, true, true},
        {"grey and CMYK", cmyk, grey, false, false, true, true},
        {"RGB and CMYK", kRed, cmyk, false, false, true, false},
        {"translucent", kHalfRed, kBlue, false, false, true, false},
        {"pattern", Color::colorWithPatternImage(quadrants(false)), kBlue, false, false, true, false},
        {"named", named, kBlue, false, false, true, false},
        {"EPS printing", kRed, kBlue, true, false, true, false},
        {"old gradients", kRed, kBlue, false, true, true, false},
        {"switched off", kRed, kBlue, false, false, false, false},
    };
    for (const Case& c : cases) {
        Ref<PaintedGraphic> g = gradientGraphic(2, false, 0.5f);
        FillStyleElement* fill = g->style()->fillStyle();
        fill->setColor(c.start);
        fill->setGradientColor(c.end);
        QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        PainterView view(&painter);
        view.eps = view.printing = c.printEPS;
        view.oldGradients = c.oldGradients;
        allowCGBlend = c.allowed;
        EXPECT_EQ(FillDrawing(*fill, *g, &view).drawCGBlend({0, 0, 11, 11}, 0, 10, 10), c.expected) << c.name;
        allowCGBlend = true;
    }
}

// The drawing paths seen in pixels: equal colours fill solidly, a translucent gradient goes
// through the blend image (even mix a quarter of the way), a three-colour blend with a middle
// fraction beyond 1 is drawn with two colours, and an empty outline draws nothing.
TEST(FillDrawing, PathsThroughTheFill)
{
    Ref<PaintedGraphic> same = gradientGraphic(2, false, 0.5f, {10, 10, 40, 20});
    same->style()->fillStyle()->setGradientColor(kRed);
    QImage image = paint({60, 40}, 1.0, [&](PainterView& v) { same->drawInView(&v); });
    EXPECT_EQ(same->fills.load(), 1);
    EXPECT_TRUE(near(deviceAt(image, 30, 20), {255, 0, 0, 255}));

    // Translucent end: the blend image, 100 × 10 pixels stretched over 101 × 11 points.
    Ref<PaintedGraphic> blend = gradientGraphic(2, false, 0.25f, {0, 0, 100, 10});
    blend->style()->fillStyle()->setGradientColor(Color::colorWithCalibratedRed(0, 0, 1, 0.99));
    image = paint({120, 20}, 1.0, [&](PainterView& v) { blend->drawInView(&v); });
    EXPECT_EQ(blend->fills.load(), 0);
    EXPECT_TRUE(near(deviceAt(image, 25, 5), {127, 0, 128, 255}, 6));

    Ref<PaintedGraphic> beyond = gradientGraphic(2, true, 1.5f, {0, 0, 100, 10});
    allowCGBlend = false;
    image = paint({120, 20}, 1.0, [&](PainterView& v) { beyond->drawInView(&v); });
    allowCGBlend = true;
    // Two colours whose even mix lies at 1.5, past the end: a quarter of the way to blue at 0.75.
    EXPECT_TRUE(near(deviceAt(image, 75, 5), {191, 0, 64, 255}, 8)) << "no middle colour";

    Ref<PaintedGraphic> empty = gradientGraphic(2, false, 0.5f, {10, 10, 40, 20});
    empty->emptyOutline = true;
    image = paint({60, 40}, 1.0, [&](PainterView& v) { empty->drawInView(&v); });
    EXPECT_TRUE(near(deviceAt(image, 30, 20), {255, 255, 255, 255}));

    Ref<PaintedGraphic> off = gradientGraphic(1, false, 0.5f, {10, 10, 40, 20});
    off->style()->fillStyle()->setDraws(false);
    image = paint({60, 40}, 1.0, [&](PainterView& v) { off->drawInView(&v); });
    EXPECT_EQ(off->fills.load(), 0);
}

// Images are computed at the view's pixels per point capped at 1: a 100 × 50 graphic at 4 and
// at 0.5; a graphic with zero width still gets one pixel.
TEST(FillDrawing, PixelSizeFollowsTheZoomCappedAtOne)
{
    struct Case {
        double scale;
        QRectF bounds;
        float zoom;
        QSize pixels;
    };
    for (const Case& c : {Case{4, {0, 0, 100, 50}, 1, {100, 50}}, Case{0.5, {0, 0, 100, 50}, 0.5f, {50, 25}},
                          Case{1, {0, 0, 0, 50}, 1, {1, 50}}}) {
        Ref<PaintedGraphic> g = gradientGraphic(2, false, 0.5f, c.bounds);
        g->style()->fillStyle()->setColor(kHalfRed);
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        PainterView view(&painter, c.scale);
        FillDrawing drawing(*g->style()->fillStyle(), *g, &view);
        drawing.draw();
        EXPECT_EQ(drawing.zoomLevel(), c.zoom) << c.scale;
        EXPECT_EQ(drawing.trueZoom(), float(c.scale));
        EXPECT_EQ(drawing.pixelSize(), c.pixels) << c.scale;
    }
}

// Pattern tiles start at the top-left corner of the graphic, whether the pattern is opaque
// (the painter's pattern fill) or translucent (a tiled image).
TEST(FillDrawing, PatternPhaseStartsAtTheGraphicsCorner)
{
    for (const bool translucent : {false, true}) {
        Ref<PaintedGraphic> g = painted({20, 20, 40, 40});
        g->style()->fillStyle()->setColor(Color::colorWithPatternImage(quadrants(translucent)));
        const QImage image = paint({80, 80}, 1.0, [&](PainterView& v) { g->drawInView(&v); });
        const char* kind = translucent ? "translucent" : "opaque";
        EXPECT_TRUE(near(deviceAt(image, 21, 21), {255, 0, 0, 255}, 8)) << kind;
        EXPECT_TRUE(near(deviceAt(image, 26, 21), {0, 255, 0, 255}, 8)) << kind;
        EXPECT_TRUE(near(deviceAt(image, 21, 26), {0, 0, 255, 255}, 8)) << kind;
        EXPECT_TRUE(near(deviceAt(image, 30, 22), {255, 0, 0, 255}, 8)) << kind << ": wraps after 8";
        EXPECT_TRUE(near(deviceAt(image, 10, 10), {255, 255, 255, 255})) << kind << ": clipped to the outline";
    }
}

// Legacy pictures carry plain solid fills only.
TEST(FillQuickDraw, OnlyPlainSolidFillsAreRecorded)
{
    const auto record = [](const std::function<void(FillStyleElement*)>& set) {
        Ref<PaintedGraphic> g = painted({10, 10, 30, 20});
        set(g->style()->fillStyle());
        QuickDraw::OpenCPicParams params;
        params.srcRect = {0, 0, 100 << 16, 100 << 16};
        QuickDraw::PicHandle picture = KMQuickDrawOpenCPicture(&params);
        g->style()->fillStyle()->drawQuickdraw();
        KMQuickDrawClosePicture();
        QuickDrawLog log;
        EXPECT_TRUE(PictReader::play(picture->data, log));
        KMQuickDrawKillPicture(picture);
        return log.log;
    };
    EXPECT_EQ(record([](FillStyleElement* f) { f->setColor(kBlue); }),
              (QStringList{"colour 0 0 65535", "paintRect"}));
    EXPECT_TRUE(record([](FillStyleElement* f) { f->setFillType(2); }).isEmpty());
    EXPECT_TRUE(record([](FillStyleElement* f) { f->setColor(Color::colorWithPatternImage(quadrants(false))); }).isEmpty());
    EXPECT_TRUE(record([](FillStyleElement* f) { f->setDraws(false); }).isEmpty());
}
