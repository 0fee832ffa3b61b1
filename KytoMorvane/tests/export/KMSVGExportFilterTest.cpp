// The SVG document of a canvas: its prolog and definitions, ids, and shadow filters.
#include "export/KMSVGExportFilter.h"
#include "export/KMSVGSupport.h"
#include "SVGExportTestSupport.h"

#include "AppKit/Color.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/LineEnd.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/ShadowStyleElement.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>

#include <gtest/gtest.h>

using namespace SVGExportTestSupport;

namespace {

// Asks a KMSVGExportFilter for identifiers and for references to shadow filters, gradients and
// arrow markers, then reads the finished XML to see which definitions those requests left behind.
// The filter gathers definitions as references are requested, so the tests call setupForRect
// first, request references next and take xmlData last. Style elements that are separate objects
// with equal values show what is shared. Each document that is read also has to pass xmllint
// without errors. This helper builds the shadows, with the four properties that decide a filter's
// steps.
Ref<ShadowStyleElement> shadowWith(const Color& color, float fuzziness, QPointF offset, bool beneath)
{
    auto shadow = makeRef<ShadowStyleElement>();
    shadow->setColor(color);
    shadow->setFuzziness(fuzziness);
    shadow->setShadowVector(offset);
    shadow->setDrawImmediatelyBeneath(beneath);
    return shadow;
}

} // namespace

TEST(KMSVGExportFilter, DocumentStartsWithPrologSizeMetadataAndDefinitions)
{
    KMSVGExportFilter filter;
    // The two sides show both units of length: 612 points are exactly 51 picas of 12 points and
    // are written as 51pc, while 100 isn't a multiple of 12 and stays 100pt.
    filter.setupForRect(QRectF(0, 0, 612, 100), 1.0, QDateTime(QDate(2024, 3, 9), QTime(14, 5), QTimeZone::utc()));
    const QString xml = QString::fromUtf8(filter.xmlData());
    // The prefix ends inside the comment, so the producer text after it isn't pinned down.
    EXPECT_TRUE(xml.startsWith(QStringLiteral(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xl=\"http://www.w3.org/1999/xlink\" version=\"1.1\" "
        "viewBox=\"0 0 612 100\" width=\"51pc\" height=\"100pt\">"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:date>2024-03-09 14:05Z</dc:date><!-- Produced by ")))
        << qPrintable(xml);
    // No reference was requested, yet the defs element is written, empty.
    EXPECT_TRUE(xml.endsWith(QStringLiteral("<defs></defs></svg>\n"))) << qPrintable(xml);
    EXPECT_EQ(xmllintErrors(xml.toUtf8()), QString());
}

TEST(KMSVGExportFilter, IdentifiersAreUniqueInTheDocument)
{
    KMSVGExportFilter filter;
    // The rows run in order against one filter, and each result depends on those before it. The
    // name is item and kind joined by an underscore, either one alone if the other is empty, or
    // "i" if both are. A repeated name gets a count from _2 on, kept per name: the third plain
    // Graphic is Graphic_3 although other names came in between.
    const struct {
        QString item, kind;
        const char* id;
    } cases[] = {
        {QString(), QStringLiteral("Graphic"), "Graphic"},
        {QString(), QStringLiteral("Graphic"), "Graphic_2"},
        {QStringLiteral("id12"), QStringLiteral("Graphic"), "id12_Graphic"},
        {QStringLiteral("Obj"), QStringLiteral("Gradient"), "Obj_Gradient"},
        {QStringLiteral("Obj"), QStringLiteral("Gradient"), "Obj_Gradient_2"},
        {QString(), QString(), "i"},
        {QStringLiteral("clip"), QString(), "clip"},
        {QString(), QStringLiteral("Graphic"), "Graphic_3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter.allocateIdentifierForItem(c.item, c.kind), QLatin1String(c.id));
}

TEST(KMSVGExportFilter, ShadowFiltersChainOnlyTheStepsTheShadowNeedsAndAreShared)
{
    KMSVGExportFilter filter;
    filter.setupForRect(QRectF(0, 0, 100, 100), 1.0, QDateTime());
    // Black, sharp, not displaced and not beneath: this shadow needs no step at all, and its
    // filter element comes out empty. The next one differs in all four properties.
    const auto plain = shadowWith(Color::blackColor(), 0, {0, 0}, false);
    const auto redBeneath = shadowWith(Color::redColor(), 2, {0, 4}, true);
    const auto likeRed = shadowWith(Color::redColor(), 2, {0, 4}, true);
    auto hidden = shadowWith(Color::redColor(), 2, {0, 4}, true);
    hidden->setDraws(false);

    // The first request fixes the number. The third shadow is another object with the same values
    // as the second and gets the second's filter, while a shadow that doesn't draw, or none at
    // all, gives a null reference and uses up no name.
    EXPECT_EQ(filter.referenceToShadowFilter(plain.get()), QStringLiteral("#Shadow"));
    EXPECT_EQ(filter.referenceToShadowFilter(redBeneath.get()), QStringLiteral("#Shadow_2"));
    EXPECT_EQ(filter.referenceToShadowFilter(likeRed.get()), QStringLiteral("#Shadow_2"));
    EXPECT_TRUE(filter.referenceToShadowFilter(hidden.get()).isNull());
    EXPECT_TRUE(filter.referenceToShadowFilter(nullptr).isNull());

    const QString xml = QString::fromUtf8(filter.xmlData());
    // The steps are chained by their result names: the graphic's alpha is blurred, the blur is
    // moved by (0, 4), a red flood is kept only where the moved blur is, and the merge puts the
    // graphic on top of that. Just two filters appear for five requests.
    EXPECT_TRUE(xml.contains(QStringLiteral(
        "<defs><filter id=\"Shadow\" filterUnits=\"userSpaceOnUse\"/>"
        "<filter id=\"Shadow_2\" filterUnits=\"userSpaceOnUse\">"
        "<feGaussianBlur in=\"SourceAlpha\" result=\"blur\" stdDeviation=\"0.872\"/>"
        "<feOffset in=\"blur\" result=\"offset\" dx=\"0\" dy=\"4\"/>"
        "<feFlood flood-color=\"#f00\" result=\"flood\"/>"
        "<feComposite in=\"flood\" in2=\"offset\" operator=\"in\" result=\"color\"/>"
        "<feMerge><feMergeNode in=\"color\"/><feMergeNode in=\"SourceGraphic\"/></feMerge>"
        "</filter></defs>")))
        << qPrintable(xml);
    EXPECT_EQ(xmllintErrors(xml.toUtf8()), QString());
}

TEST(KMSVGExportFilter, LikeGradientFillsShareTheirStopsAndEachGraphicPlacesThem)
{
    KMSVGExportFilter filter;
    filter.setupForRect(QRectF(0, 0, 200, 200), 1.0, QDateTime());
    // The fill colour, white here, is the stop at offset 0, and the gradient colour is the stop at
    // offset 1.
    const auto fillOf = [](qint32 type, const Color& to) {
        auto fill = makeRef<FillStyleElement>();
        fill->setColor(Color::whiteColor());
        fill->setFillType(type);
        fill->setGradientColor(to);
        return fill;
    };
    const auto shapeAt = [](const QRectF& bounds) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->setBounds(bounds);
        return shape;
    };
    const auto linear = fillOf(FillStyleElement::LinearFill, Color::blueColor());
    const auto sameLinear = fillOf(FillStyleElement::LinearFill, Color::blueColor());
    const auto radial = fillOf(FillStyleElement::RadialFill, Color::redColor());
    const auto first = shapeAt({0, 0, 100, 50});
    const auto second = shapeAt({100, 100, 20, 20});

    // Each request makes a new Obj_Gradient, since bounds differ from graphic to graphic. The
    // colour stops sit in a separate gradient which it refers to, and equal fills share that one.
    EXPECT_EQ(filter.referenceToGradient(linear.get(), first.get()), QStringLiteral("url(#Obj_Gradient)"));
    EXPECT_EQ(filter.referenceToGradient(sameLinear.get(), second.get()), QStringLiteral("url(#Obj_Gradient_2)"));
    EXPECT_EQ(filter.referenceToGradient(radial.get(), first.get()), QStringLiteral("url(#Obj_Gradient_3)"));
    const QString xml = QString::fromUtf8(filter.xmlData());
    // One shared linear gradient, referred to by both linear fills. The closing quote in the
    // second pattern keeps the radial fill's #Gradient_2 from being counted as well.
    EXPECT_EQ(xml.count(QStringLiteral("<linearGradient x1=\"0\" x2=\"1\" id=\"Gradient\"")), 1) << qPrintable(xml);
    EXPECT_EQ(xml.count(QStringLiteral("xl:href=\"#Gradient\"")), 2) << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QStringLiteral("<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#00f\"/>")))
        << qPrintable(xml);
    // The radial unit circle reaches the corners: hypot(50, 25).
    EXPECT_TRUE(xml.contains(QStringLiteral("<radialGradient id=\"Obj_Gradient_3\" xl:href=\"#Gradient_2\" "
                                            "gradientTransform=\"translate(50 25) scale(") +
                             KMCreateStringForSVGCoordinate(std::hypot(50.0, 25.0)) + QStringLiteral(")\"/>")))
        << qPrintable(xml);
    EXPECT_EQ(xmllintErrors(xml.toUtf8()), QString());
}

TEST(KMSVGExportFilter, LikeArrowheadsShareOneMarkerAndAHairlineKeepsItsOutline)
{
    Ref<LineEnd> arrow;
    for (const Ref<LineEnd>& each : LineEnd::allLineEnds())
        if (each->lineEndPath() && !each->lineEndPath()->isEmpty()) {
            // A copy, so that the scale set below doesn't reach the entry in the list of line
            // ends.
            arrow = each->copy();
            break;
        }
    ASSERT_TRUE(arrow);
    arrow->setArrowScale(1);
    const auto styleOf = [&](float width) {
        auto style = makeRef<LineStyleElement>();
        style->setColor(Color::redColor());
        style->setLineWidth(width);
        style->setHeadArrow(arrow);
        return style;
    };
    KMSVGExportFilter filter;
    filter.setupForRect(QRectF(0, 0, 100, 100), 1.0, QDateTime());
    const auto first = styleOf(2), second = styleOf(2), hairline = styleOf(0);
    const QString reference = filter.referenceToArrow(arrow.get(), true, first.get());
    EXPECT_TRUE(reference.startsWith(QStringLiteral("url(#")) && reference.endsWith(QStringLiteral("Marker)")))
        << qPrintable(reference);
    // Same arrow, colour and width in another style object: the marker is reused. With the flag
    // turned round, as in the next check, a separate marker is needed.
    EXPECT_EQ(filter.referenceToArrow(arrow.get(), true, second.get()), reference);
    EXPECT_NE(filter.referenceToArrow(arrow.get(), false, second.get()), reference);
    // Width 0 would divide by zero in the marker's scale.
    EXPECT_FALSE(filter.referenceToArrow(arrow.get(), true, hairline.get()).isNull());
    EXPECT_TRUE(filter.referenceToArrow(nullptr, true, first.get()).isNull());

    const QString xml = QString::fromUtf8(filter.xmlData());
    // Four requests with an arrow leave three markers: the shared one, the one with the flag
    // turned round, and the hairline's.
    EXPECT_EQ(xml.count(QStringLiteral("<marker ")), 3) << qPrintable(xml);
    // A division by a zero width would end up in the text as one of these words, which xmllint
    // alone wouldn't notice.
    EXPECT_FALSE(xml.contains(QStringLiteral("nan")) || xml.contains(QStringLiteral("inf"))) << qPrintable(xml);
    // With strokeWidth units a renderer scales the marker by the width of the line it sits on.
    EXPECT_TRUE(xml.contains(QStringLiteral("markerUnits=\"strokeWidth\"")) && xml.contains(QStringLiteral("color=\"#f00\"")))
        << qPrintable(xml);
    EXPECT_EQ(xmllintErrors(xml.toUtf8()), QString());
}
