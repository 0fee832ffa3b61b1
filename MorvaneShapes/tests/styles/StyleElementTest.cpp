/*
 * Drives the setters of fill, stroke, line, shadow and text elements and observes the effect
 * through graphics that record change bits and method calls. Tests concerned with undo or master
 * canvases put the graphic into a fixture document and make their edits inside an UndoStep, which
 * must end before the undo manager is asked. The records also collect what setup causes, so tests
 * that expect an exact list clear them just before the edit in question. The later tests cover
 * copying, propagation from a master background, access by key and colour profile conversion.
 */
#include "CanvasTestSupport.h"
#include "StyleTestSupport.h"

#include "shapes/LineEnd.h"

#include "ColorSync/ICCProfile.h"
#include "ColorSync/KAColorProfile.h"
#include "KytoAppKit/KAColor.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasTest;
using namespace StyleTest;

namespace {

// A solid graphic on the fixture's canvas, so that its style has a document and an undo manager.
Ref<SolidStyleGraphic> solidOn(KMModel* canvas)
{
    Ref<SolidStyleGraphic> g = solid();
    canvas->addGraphicToLayerIndex(g, 0);
    return g;
}


} // namespace

// Each setter reports the change bits of its kind: 0x20 for drawing, 0x4 added where the shadow
// follows an alpha, 0x1 where the outline may change, and the shadow's own 0x4.
TEST(StyleElementChangeBits, EachSetterReportsItsBits)
{
    // prepare brings the style into the state the row needs and may be null; edit is the one call
    // whose bits are measured.
    struct Case {
        const char* name;
        std::function<void(MorvaneStyle*)> prepare;
        std::function<void(MorvaneStyle*)> edit;
        qint32 bits;
    };
    // 0x24 is 0x20 | 0x4. Changing white to half transparent white gives 0x24 since the shadow
    // follows the alpha, while changing it to an opaque red gives only 0x20. The comparison is
    // exact, so an extra bit fails as well as a missing one.
    const Case cases[] = {
        {"colour alpha", nullptr, [](MorvaneStyle* s) { s->fillStyle()->setColor(Color::colorWithCalibratedRed(1, 1, 1, 0.5)); }, 0x24},
        {"colour hue", nullptr, [](MorvaneStyle* s) { s->fillStyle()->setColor(kRed); }, 0x20},
        {"draws", nullptr, [](MorvaneStyle* s) { s->fillStyle()->setDraws(false); }, 0x24},
        {"angle, alphas differ", [](MorvaneStyle* s) { s->fillStyle()->setGradientColor(kHalfRed); },
         [](MorvaneStyle* s) { s->fillStyle()->setGradientAngle(30); }, 0x24},
        {"angle, alphas equal", nullptr, [](MorvaneStyle* s) { s->fillStyle()->setGradientAngle(30); }, 0x20},
        {"angle, triple blend middle alpha", [](MorvaneStyle* s) {
             // Both end colours keep equal alphas here; it is the middle colour, brought in by the
             // triple blend, that makes the angle matter to the shadow.
             s->fillStyle()->setTripleBlend(true);
             s->fillStyle()->setMiddleColor(kHalfRed);
         }, [](MorvaneStyle* s) { s->fillStyle()->setGradientAngle(30); }, 0x24},
        {"middle colour alpha", nullptr, [](MorvaneStyle* s) { s->fillStyle()->setMiddleColor(kHalfRed); }, 0x24},
        {"gradient colour hue", nullptr, [](MorvaneStyle* s) { s->fillStyle()->setGradientColor(kBlue); }, 0x20},
        {"fill type, alphas differ", [](MorvaneStyle* s) { s->fillStyle()->setMiddleColor(kHalfRed); },
         [](MorvaneStyle* s) { s->fillStyle()->setFillType(2); }, 0x24},
        {"shadow colour", nullptr, [](MorvaneStyle* s) { s->shadowStyle()->setColor(kRed); }, 0x4},
        {"stroke width", nullptr, [](MorvaneStyle* s) { s->strokeStyle()->setLineWidth(3); }, 0x1},
        {"stroke pattern", nullptr, [](MorvaneStyle* s) { s->strokeStyle()->setLinePattern(4); }, 0x1},
        {"gap colour", nullptr, [](MorvaneStyle* s) { s->strokeStyle()->setGapColor(kRed); }, 0x20},
        {"text alignment", nullptr, [](MorvaneStyle* s) { s->textPositionStyle()->setHorizontalAlignment(1); }, 0x1},
    };
    for (const Case& c : cases) {
        Ref<SolidStyleGraphic> g = solid();
        // A null entry becomes an empty std::function, and calling that would throw.
        if (c.prepare)
            c.prepare(g->style());
        // The preparing edits have reported too; without this the count of one below would fail.
        g->changes.clear();
        c.edit(g->style());
        // Must be an ASSERT, because last() on an empty list is not allowed. It also holds each
        // setter to a single report.
        ASSERT_EQ(g->changes.size(), 1) << c.name;
        EXPECT_EQ(g->changes.last(), c.bits) << c.name;
    }
}

TEST(StyleElementSetters, AnUnchangedValueRegistersNoUndoAndReportsNothing)
{
    CanvasFixture f;
    Ref<SolidStyleGraphic> g = solidOn(f.canvas.get());
    MorvaneStyle* s = g->style();
    // Setup leaves its own traces, so both the recorded changes and the undo stack are emptied to
    // make the two final checks speak for the block alone.
    g->changes.clear();
    f.undo()->removeAllActions();
    {
        UndoStep step(f.document.get());
        // These five values are what a fresh solid style already holds: white, 90 degrees, width
        // 1, round joins and a drawing shadow. If one of those defaults changes, its line here
        // becomes a real edit and the test fails.
        s->fillStyle()->setColor(Color::whiteColor());
        s->fillStyle()->setGradientAngle(90);
        s->strokeStyle()->setLineWidth(1);
        s->strokeStyle()->setLineJoin(StrokeStyleElement::kRoundJoin);
        s->shadowStyle()->setDraws(true);
    }
    EXPECT_TRUE(g->changes.isEmpty());
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(StyleElementSetters, WhiteColoursAreStoredAsRGBOfTheSameGrey)
{
    Ref<SolidStyleGraphic> g = solid();
    FillStyleElement* fill = g->style()->fillStyle();
    // Grey 0.25 is spread over red, green and blue, and the alpha of 0.5 is kept.
    fill->setColor(Color::colorWithCalibratedWhite(0.25, 0.5));
    EXPECT_EQ(fill->color(), Color::colorWithCalibratedRed(0.25, 0.25, 0.25, 0.5));
    g->changes.clear();
    // The setter has to compare after converting: the raw grey differs in form from the stored RGB
    // colour and would be reported as a change.
    fill->setColor(Color::colorWithCalibratedWhite(0.25, 0.5));
    EXPECT_TRUE(g->changes.isEmpty());
    // The conversion stays within its family, so a device grey becomes device RGB and not
    // calibrated RGB.
    fill->setColor(Color::colorWithDeviceWhite(0.5));
    EXPECT_EQ(fill->color().colorSpace(), Color::ColorSpace::DeviceRGB);

    StrokeStyleElement* stroke = g->style()->strokeStyle();
    // A gap colour gets the same conversion but loses its transparency: alpha 0.2 is stored as 1.
    stroke->setGapColor(Color::colorWithCalibratedWhite(0.5, 0.2));
    EXPECT_EQ(*stroke->gapColor(), Color::colorWithCalibratedRed(0.5, 0.5, 0.5, 1)) << "made opaque";
}

TEST(StyleElementSetters, StrokeWidthAndGapAreClampedAndAClampedRepeatIsNoChange)
{
    CanvasFixture f;
    Ref<SolidStyleGraphic> g = solidOn(f.canvas.get());
    StrokeStyleElement* stroke = g->style()->strokeStyle();
    // Widths are held to 0 through 1000, so -3 becomes 0 and 5000 becomes 1000.
    stroke->setLineWidth(-3);
    EXPECT_EQ(stroke->lineWidth(), 0);
    stroke->setLineWidth(5000);
    EXPECT_EQ(stroke->lineWidth(), 1000);
    g->changes.clear();
    {
        UndoStep step(f.document.get());
        // The width is already 1000. The second call is clamped from 2000 to 1000 before the
        // comparison, so it counts as unchanged too.
        stroke->setLineWidth(1000);
        stroke->setLineWidth(2000);
    }
    EXPECT_TRUE(g->changes.isEmpty());
    // The gap is held to the range 0 through 1, so 7 ends up as 1 and -1 as 0.
    stroke->setGapWidth(7);
    EXPECT_EQ(stroke->gapWidth(), 1);
    stroke->setGapWidth(-1);
    EXPECT_EQ(stroke->gapWidth(), 0);
}

TEST(StyleElementSetters, StrokeWidthAndCornerRadiusTellTheGraphicToRebuild)
{
    Ref<SolidStyleGraphic> g = solid();
    g->style()->strokeStyle()->setLineWidth(4);
    // The whole list is compared, so a width change must cause this one call and nothing else.
    EXPECT_EQ(g->calls, QStringList{QStringLiteral("lineStyleChanged")});
    g->calls.clear();
    g->style()->strokeStyle()->setCornerRadius(6);
    // The radius alters the shape itself, so the path is reset first and the line style notice
    // follows; the order is part of the check.
    EXPECT_EQ(g->calls, (QStringList{QStringLiteral("resetPath"), QStringLiteral("lineStyleChanged")}));
}

TEST(StyleElementSetters, ACanvasBackgroundFillCannotBeSwitchedOff)
{
    CanvasFixture f;
    Ref<SolidStyleGraphic> background = solid();
    // The fill must belong to the canvas background before it is switched off, since that role is
    // what makes the setter refuse. The second graphic, on the same canvas but in a layer, shows
    // that being on the canvas is not enough.
    f.canvas->setBackgroundGraphic(background);
    background->style()->fillStyle()->setDraws(false);
    EXPECT_TRUE(background->style()->fillStyle()->draws());
    Ref<SolidStyleGraphic> other = solidOn(f.canvas.get());
    other->style()->fillStyle()->setDraws(false);
    EXPECT_FALSE(other->style()->fillStyle()->draws());
}

TEST(StyleElementSetters, TextPositionSettersStoreOnlyAndAlignmentAlwaysReports)
{
    Ref<SolidStyleGraphic> g = solid();
    TextPositionStyleElement* text = g->style()->textPositionStyle();
    // Starting values of a fresh element; the vertical placement of 1 is the centered one.
    EXPECT_EQ(text->textFlow(), 0);
    EXPECT_EQ(text->verticalPlacement(), 1);
    EXPECT_EQ(text->textScale(), QRectF(0, 0, 1, 1));
    EXPECT_TRUE(text->autoWrap());
    EXPECT_EQ(text->verticalPadding(), 5);
    EXPECT_EQ(text->paddingAroundTextInPixels(), 5);
    g->changes.clear();
    // Rotation and text flow change here without telling the graphic, so a caller cannot count on
    // a change report from them.
    text->setRotation(30);
    text->setTextFlow(2);
    EXPECT_TRUE(g->changes.isEmpty());
    // Alignment skips the test for equality: setting the value it already has still reports 0x1.
    text->setHorizontalAlignment(text->horizontalAlignment());
    EXPECT_EQ(g->changes, QList<qint32>{0x1});
}

TEST(StyleElementSetters, LineTypeOutsideTheCodesStoresStraightWithAnUndoStep)
{
    CanvasFixture f;
    Ref<RecordingLine> line = Graphic::create<RecordingLine>();
    f.canvas->addGraphicToLayerIndex(line, 0);
    LineStyleElement* element = line->style()->lineStyle();
    // On a line, the line style and the stroke style are one object, so edits through either
    // accessor reach the same settings.
    ASSERT_EQ(element, line->style()->strokeStyle());
    {
        UndoStep step(f.document.get());
        // 7 is not a known line type and is stored as 0, the straight line.
        element->setLineType(7);
    }
    EXPECT_EQ(element->lineType(), 0);
    EXPECT_TRUE(f.undo()->canUndo());

    element->setLineType(LineStyleElement::CurvedLine);
    // The fallback is a real change of type: 9 becomes straight, and the curved type it replaces
    // is remembered as the previous one.
    element->setLineType(9);
    EXPECT_EQ(element->lineType(), LineStyleElement::StraightLine);
    EXPECT_EQ(element->previousLineType(), LineStyleElement::CurvedLine);
    EXPECT_TRUE(line->calls.contains(QStringLiteral("resetConnections")));
}

TEST(StyleElementSetters, HopPredicatesFollowTheHopCode)
{
    struct Case {
        qint32 code;
        bool hopLines, hopUnders, over, under;
    };
    // Codes 0 and 100 do not hop. Codes 1 and 4 hop over; those above 100, and -1, hop under. The
    // last two columns tell whether other lines may hop at this one: 100 forbids both ways, and
    // the hop-under codes forbid only hopping over.
    const Case cases[] = {
        {0, false, false, true, true},    {1, true, false, true, true},   {4, true, false, true, true},
        {100, false, false, false, false}, {101, true, true, false, true}, {102, true, true, false, true},
        {106, true, true, false, true},   {-1, true, true, false, true},
    };
    for (const Case& c : cases) {
        Ref<LineStyleElement> e = makeRef<LineStyleElement>();
        e->setHopType(c.code);
        EXPECT_EQ(e->hopLines(), c.hopLines) << c.code;
        EXPECT_EQ(e->hopUnders(), c.hopUnders) << c.code;
        EXPECT_EQ(e->hopOverThisLine(), c.over) << c.code;
        EXPECT_EQ(e->hopUnderThisLine(), c.under) << c.code;
    }
}

TEST(StyleElementSetters, ALineStrokeAlwaysDraws)
{
    Ref<LineStyleElement> e = makeRef<LineStyleElement>();
    // The call is ignored by a line's stroke, whereas a plain stroke element can be switched off.
    e->setDraws(false);
    EXPECT_TRUE(e->draws());
}

TEST(StyleElementCopy, ACopyEqualsItsSourceInEverySetting)
{
    Ref<SolidStyleGraphic> g = solid();
    MorvaneStyle* s = g->style();
    // The settings are moved to distinctive values across three elements, so that one lost in
    // copying shows up in the comparison below.
    s->strokeStyle()->setLineWidth(3.5f);
    s->strokeStyle()->setCornerRadius(7);
    s->strokeStyle()->setLinePattern(9);
    s->strokeStyle()->setGapWidth(0.25f);
    s->strokeStyle()->setGapColor(kBlue);
    s->strokeStyle()->setNeverDrawThinnerThanOnePoint(true);
    s->fillStyle()->setFillType(3);
    s->fillStyle()->setTripleBlend(true);
    s->fillStyle()->setGradientCenter({0.25, -0.5});
    s->textPositionStyle()->setTextScale({0.1, 0.2, 0.8, 0.6});
    Ref<MorvaneStyle> copy = s->copy();
    // A copy belongs to no graphic until it is given to one.
    EXPECT_EQ(copy->graphic(), nullptr);
    EXPECT_EQ(copy->elementNames(), s->elementNames());
    // Comparing the property lists covers all the settings they write at once, without naming each
    // one.
    EXPECT_EQ(copy->propertyListRepresentation(nullptr, nullptr), s->propertyListRepresentation(nullptr, nullptr));
    EXPECT_EQ(copy->strokeStyle()->cornerRadius(), 7);
    // The copied element must point back to the copy. If it still pointed to the source style,
    // later edits would be reported to the wrong owner.
    EXPECT_EQ(copy->strokeStyle()->style(), copy.get());
}

// The master canvas's background edits reach the dependents that still held the old value.
TEST(StyleElementMasters, ABackgroundEditReachesDependentsThatHeldTheOldValueAndOneUndoRestoresAll)
{
    CanvasFixture f;
    Ref<KMModel> master = KMModel::createMasterModel();
    f.document->addMasterModel(master);
    Ref<SolidStyleGraphic> masterBackground = solid();
    master->setBackgroundGraphic(masterBackground);

    // Three dependents: the fixture's canvas at index 0 and two new ones, each linked to the
    // master and given a background of its own.
    QList<Ref<KMModel>> canvases{f.canvas};
    for (int i = 0; i < 2; ++i) {
        canvases.append(makeRef<KMModel>());
        f.document->addModel(canvases.last());
    }
    QList<Ref<SolidStyleGraphic>> backgrounds;
    for (const Ref<KMModel>& canvas : canvases) {
        canvas->addMasterModel(master.get());
        backgrounds.append(solid());
        canvas->setBackgroundGraphic(backgrounds.last());
    }
    backgrounds[1]->style()->fillStyle()->setColor(kBlue); // its own colour
    // Drops the setup steps, so the single undo below can only take back the block that follows.
    f.undo()->removeAllActions();

    {
        UndoStep step(f.document.get());
        // Propagation is decided per setting. Background 1 has its own blue and keeps it, but its
        // line width still equals the master's old 1, so it follows to 4.
        masterBackground->style()->fillStyle()->setColor(kRed);
        masterBackground->style()->strokeStyle()->setLineWidth(4);
    }
    EXPECT_EQ(backgrounds[0]->style()->fillStyle()->color(), kRed);
    EXPECT_EQ(backgrounds[1]->style()->fillStyle()->color(), kBlue);
    EXPECT_EQ(backgrounds[2]->style()->fillStyle()->color(), kRed);
    EXPECT_EQ(backgrounds[1]->style()->strokeStyle()->lineWidth(), 4);

    // One undo must restore the master and its dependents together. Blue stays, because it was set
    // before the stack was emptied.
    f.undo()->undo();
    EXPECT_EQ(masterBackground->style()->fillStyle()->color(), Color::colorWithCalibratedRed(1, 1, 1));
    EXPECT_EQ(backgrounds[0]->style()->fillStyle()->color(), Color::colorWithCalibratedRed(1, 1, 1));
    EXPECT_EQ(backgrounds[1]->style()->fillStyle()->color(), kBlue);
    EXPECT_EQ(backgrounds[2]->style()->fillStyle()->color(), Color::colorWithCalibratedRed(1, 1, 1));
    for (const Ref<SolidStyleGraphic>& b : backgrounds)
        EXPECT_EQ(b->style()->strokeStyle()->lineWidth(), 1);
}

TEST(StyleElementMasters, OnlyAMasterCanvasBackgroundPropagates)
{
    CanvasFixture f;
    Ref<KMModel> master = KMModel::createMasterModel();
    f.document->addMasterModel(master);
    f.canvas->addMasterModel(master.get());
    Ref<SolidStyleGraphic> dependentBackground = solid();
    f.canvas->setBackgroundGraphic(dependentBackground);

    // First exclusion: the edit is on the master canvas but not on its background. The second,
    // further down, is a background on a canvas that is not a master.
    Ref<SolidStyleGraphic> onMaster = solidOn(master.get()); // a graphic, not the background
    onMaster->style()->fillStyle()->setColor(kRed);
    Ref<SolidStyleGraphic> ordinaryBackground = solid();
    Ref<KMModel> ordinary = makeRef<KMModel>();
    f.document->addModel(ordinary);
    ordinary->setBackgroundGraphic(ordinaryBackground);
    ordinaryBackground->style()->fillStyle()->setColor(kRed);
    // The dependent still holds the white that both edited fills started from, so it would have
    // turned red had either edit propagated.
    EXPECT_EQ(dependentBackground->style()->fillStyle()->color(), Color::colorWithCalibratedRed(1, 1, 1));
    EXPECT_TRUE(ordinaryBackground->style()->fillStyle()->dependents().isEmpty());
}

TEST(StyleElementKeyValues, EveryPropagatedKeyReadsAndWritesByName)
{
    // key is the setting's name as propagation uses it, and value is the boxed form in which it is
    // written and then read back.
    struct Case {
        const char* key;
        QVariant value;
    };
    // Numbers are boxed as qint64 for codes and as double for measures, colours as Color values.
    const Case cases[] = {
        {"draws", false},
        {"color", QVariant::fromValue(kRed)},
        {"fillType", qint64(3)},
        {"tripleBlend", true},
        {"middleFraction", 0.25},
        {"gradientCenter", QPointF(0.25, 0.125)},
        {"gradientAngle", 45.0},
        {"middleColor", QVariant::fromValue(kBlue)},
        {"gradientColor", QVariant::fromValue(kBlue)},
    };
    for (const Case& c : cases) {
        // A fresh element without a style or graphic, so access by key must work on a detached
        // element as well.
        Ref<FillStyleElement> fill = makeRef<FillStyleElement>();
        fill->setValueForKey(QString::fromLatin1(c.key), c.value);
        EXPECT_TRUE(StyleElement::boxedValuesEqual(fill->valueForKey(QString::fromLatin1(c.key)), c.value)) << c.key;
    }
    const Case strokeCases[] = {
        {"lineWidth", 3.0}, {"neverDrawThinnerThanOnePoint", true}, {"linePattern", qint64(5)},
        {"lineJoin", qint64(2)}, {"lineCap", qint64(0)}, {"gapWidth", 0.5},
        {"gapColor", QVariant::fromValue(kRed)}, {"cornerRadius", 4.0},
        {"lineType", qint64(2)}, {"headScale", 2.0}, {"tailScale", 0.5}, {"hopType", qint64(101)},
    };
    for (const Case& c : strokeCases) {
        // A line element answers to the stroke keys as well as to its own line type, arrow scale
        // and hop keys, so one loop covers both sets.
        Ref<LineStyleElement> line = makeRef<LineStyleElement>();
        line->setValueForKey(QString::fromLatin1(c.key), c.value);
        EXPECT_TRUE(StyleElement::boxedValuesEqual(line->valueForKey(QString::fromLatin1(c.key)), c.value)) << c.key;
    }
}

// Converting a graphic's colours between document profiles reaches every colour it shows (fill,
// gradient, stroke) and leaves the colours of elements that do not draw as they are.
TEST(StyleColorProfiles, AGraphicConvertsTheColoursItsStyleShows)
{
    KMError error;
    // The wide RGB profile is looked up in the directory that holds the working CMYK profile.
    const std::optional<ICCProfile> wideRGB = ICCProfile::fromFile(
        QFileInfo(ICCProfile::workingCMYKPath()).dir().filePath(QStringLiteral("a98.icc")), &error);
    // Has to stop the test on failure, because the optional is dereferenced below.
    ASSERT_TRUE(wideRGB) << error.displayString().toStdString();
    ASSERT_TRUE(ICCProfile::workingCMYK());
    const Ref<KAColorProfile> srgb = KAColorProfile::defaultDocumentProfile();
    const Ref<KAColorProfile> wide =
        makeRef<KAColorProfile>(*wideRGB, ICCProfile::workingCMYK(), ICCProfile::genericGray());

    CanvasFixture here;
    Ref<SolidStyleGraphic> g = solidOn(here.canvas.get());
    MorvaneStyle* style = g->style();
    style->fillStyle()->setColor(kRed);
    // Type 2 is the linear gradient. With it the gradient colour is one the fill shows, and
    // therefore one the conversion must reach.
    style->fillStyle()->setFillType(2);
    style->fillStyle()->setGradientColor(kBlue);
    style->strokeStyle()->setColor(kRed);
    style->shadowStyle()->setColor(kRed);
    // The shadow has the same red as the fill but does not draw, so it serves as the control that
    // must stay untouched.
    style->shadowStyle()->setDraws(false);

    g->convertFromColorProfile(srgb.get(), wide.get());
    EXPECT_FALSE(KAColor::isSimilarToColor(style->fillStyle()->color(), kRed));
    EXPECT_FALSE(KAColor::isSimilarToColor(style->fillStyle()->gradientColor(), kBlue));
    EXPECT_FALSE(KAColor::isSimilarToColor(style->strokeStyle()->color(), kRed));
    // Exact equality, not similarity: a colour that is left alone must not pick up even a rounding
    // difference.
    EXPECT_TRUE(style->shadowStyle()->color() == kRed);

    // Converting back should recover the colours only approximately, since each conversion can
    // round; hence the test for similarity.
    g->convertFromColorProfile(wide.get(), srgb.get());
    EXPECT_TRUE(KAColor::isSimilarToColor(style->fillStyle()->color(), kRed));
    EXPECT_TRUE(KAColor::isSimilarToColor(style->fillStyle()->gradientColor(), kBlue));
}
