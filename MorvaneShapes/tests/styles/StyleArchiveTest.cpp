/*
 * Exercises how whole styles and their elements are written to property lists, read back, compared
 * and copied. Archives hold differences from a graphic's default style, while transfer
 * dictionaries filled by addStyle carry complete elements for the chosen filter. Reading takes an
 * optional import context, and its kind and version decide what a missing key means. The last two
 * tests cover the helper that resolves shapes and line ends by identifier and collects errors for
 * definitions it cannot use.
 */
#include "CanvasTestSupport.h"
#include "StyleTestSupport.h"

#include "archiving/DuplicationContext.h"
#include "archiving/PropertyListImportContext.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"
#include "styles/StyleDictionaryHelper.h"

#include "KytoAppKit/KAColor.h"
#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasTest;
using namespace StyleTest;

namespace {


// Compares the style with its own graphic's defaults, so an untouched graphic gives an empty map.
QVariantMap archiveOf(const Graphic& g)
{
    return g.style()->propertyListRepresentation(nullptr, g.defaultStyle());
}

} // namespace

// What a style writes against its class default: nothing at its defaults, and for each change
// only the entries the element's rules ask for.
TEST(StyleArchive, EachElementWritesOnlyWhatItsRulesAsk)
{
    // The edit runs on the style of a fresh graphic, and the expected map is the whole archive, so
    // a surplus key fails a case just as a missing one does.
    struct Case {
        const char* name;
        std::function<void(MorvaneStyle*)> edit;
        QVariantMap expected;
    };
    // Some attributes are tied to others. A linear fill writes its angle even at the default 90,
    // and triple blending writes the middle colour even at its default, while a middle colour
    // without triple blending is left out. The misspelt key "TrippleBlend" is the stored form and
    // must stay as it is.
    const Case cases[] = {
        {"defaults", [](MorvaneStyle*) {}, {}},
        {"fill colour", [](MorvaneStyle* s) { s->fillStyle()->setColor(kRed); },
         {{"fill", QVariantMap{{"Color", KAColor::propertyListRepresentation(kRed)}}}}},
        {"linear fill at the default angle", [](MorvaneStyle* s) { s->fillStyle()->setFillType(2); },
         {{"fill", QVariantMap{{"FillType", 2}, {"GradientAngle", 90.0}}}}},
        {"radial fill at another angle", [](MorvaneStyle* s) {
             // The angle of 10 differs from the default 90 and still does not appear, because a
             // radial fill writes only its type.
             s->fillStyle()->setFillType(3);
             s->fillStyle()->setGradientAngle(10);
         }, {{"fill", QVariantMap{{"FillType", 3}}}}},
        {"two-colour fill with its own middle colour", [](MorvaneStyle* s) { s->fillStyle()->setMiddleColor(kRed); }, {}},
        {"triple blend at the default middle colour", [](MorvaneStyle* s) { s->fillStyle()->setTripleBlend(true); },
         {{"fill", QVariantMap{{"TrippleBlend", "YES"},
                               {"MiddleColor", KAColor::propertyListRepresentation(
                                                   Color::colorWithCalibratedRed(145 / 255.0, 234 / 255.0, 150 / 255.0))}}}}},
        {"text area", [](MorvaneStyle* s) { s->textPositionStyle()->setTextScale({0.1, 0.2, 0.8, 0.6}); },
         {{"text position", QVariantMap{{"TextRelativeArea", "{{0.1, 0.2}, {0.8, 0.6}}"}}}}},
        {"gap colour without a gap", [](MorvaneStyle* s) { s->strokeStyle()->setGapColor(kRed); }, {}},
        {"gap colour with a gap", [](MorvaneStyle* s) {
             // The same colour change wrote nothing in the case before; it is the gap width of 0.5
             // that brings both gap entries into the archive.
             s->strokeStyle()->setGapColor(kRed);
             s->strokeStyle()->setGapWidth(0.5f);
         }, {{"stroke", QVariantMap{{"GapRatio", 0.5}, {"GapColor", KAColor::propertyListRepresentation(kRed)}}}}},
        {"shadow off", [](MorvaneStyle* s) { s->shadowStyle()->setDraws(false); },
         {{"shadow", QVariantMap{{"Draws", "NO"}}}}},
    };
    for (const Case& c : cases) {
        Ref<SolidStyleGraphic> g = solid();
        c.edit(g->style());
        const QVariantMap written = archiveOf(*g);
        EXPECT_EQ(written, c.expected) << c.name;
        // What was written reads back into a fresh graphic as the same archive.
        Ref<SolidStyleGraphic> back = solid();
        // The archives are compared and not the elements, so a setting that was left out, such as
        // the radial fill's angle of 10, is not expected to survive the trip.
        back->style()->loadPropertyListRepresentation(written, nullptr);
        EXPECT_EQ(archiveOf(*back), written) << c.name;
    }
}

TEST(StyleArchive, LineArchiveStoresBezierAsCurvedAndAlwaysNamesAMissingHead)
{
    Ref<RecordingLine> line = Graphic::create<RecordingLine>();
    LineStyleElement* element = line->style()->lineStyle();
    element->setLineType(LineStyleElement::BezierLine);
    // A Bezier line is stored under the curved type, 1, with a separate flag beside it. Reading
    // has to combine the two: the flag restores the Bezier type, and the curved type becomes the
    // previous one.
    const QVariantMap written = archiveOf(*line).value("stroke").toMap();
    EXPECT_EQ(written.value("LineType"), QVariant(1));
    EXPECT_EQ(written.value("Bezier"), QVariant(true));
    // The string "0" stands for no line end. It is written although the line has no arrows, and
    // matches the identifier StyleDictionaryHelper gives for a null line end.
    EXPECT_EQ(written.value("HeadArrow"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(written.value("TailArrow"), QVariant(QStringLiteral("0")));

    Ref<RecordingLine> back = Graphic::create<RecordingLine>();
    back->style()->loadPropertyListRepresentation({{"stroke", written}}, nullptr);
    EXPECT_EQ(back->style()->lineStyle()->lineType(), LineStyleElement::BezierLine);
    EXPECT_EQ(back->style()->lineStyle()->previousLineType(), LineStyleElement::CurvedLine);

    // The transfer dictionary holds the stored type, which reads back the same way.
    QVariantMap transfer;
    line->style()->addStyle(0x40, transfer);
    // The same line is written here with type 3, where the archive above has 1. Both forms must
    // lead to a curved previous type when read.
    EXPECT_EQ(transfer.value("stroke").toMap().value("LineType"), QVariant(3));
    Ref<RecordingLine> applied = Graphic::create<RecordingLine>();
    applied->style()->loadPropertyListRepresentation(transfer, nullptr);
    EXPECT_EQ(applied->style()->lineStyle()->previousLineType(), LineStyleElement::CurvedLine);
}

TEST(StyleArchive, HopTypeWinsOverTheLegacyHopFlag)
{
    struct Case {
        QVariantMap stroke;
        qint32 hopType;
    };
    const Case cases[] = {
        {{{"HopLines", true}}, 1},
        {{{"HopLines", false}}, 0},
        {{{"HopLines", true}, {"HopType", 3}}, 3},
    };
    for (const Case& c : cases) {
        Ref<RecordingLine> line = Graphic::create<RecordingLine>();
        // Starting from 4, a value that no case expects, shows that each result came from the
        // dictionary. Without this, the expected 0 might merely be a value the line already had.
        line->style()->lineStyle()->setHopType(4);
        line->style()->loadPropertyListRepresentation({{"stroke", c.stroke}}, nullptr);
        EXPECT_EQ(line->style()->lineStyle()->hopType(), c.hopType);
    }
}

TEST(StyleArchive, KeySpellingsAndBooleansAreReadAsStored)
{
    struct Case {
        const char* name;
        QVariantMap fill;
        bool tripleBlend;
        bool draws;
    };
    // The first two rows omit "Draws" and keep drawing on, so only the third tests that key:
    // lower-case "yes" is present but is not the exact "YES", and therefore turns drawing off.
    const Case cases[] = {
        {"correct spelling alone", {{"TripleBlend", "YES"}}, true, true},
        {"stored spelling wins", {{"TrippleBlend", "NO"}, {"TripleBlend", "YES"}}, false, true},
        {"draws only for YES", {{"Draws", "yes"}}, false, false},
    };
    for (const Case& c : cases) {
        Ref<SolidStyleGraphic> g = solid();
        g->style()->loadPropertyListRepresentation({{"fill", c.fill}}, nullptr);
        EXPECT_EQ(g->style()->fillStyle()->tripleBlend(), c.tripleBlend) << c.name;
        EXPECT_EQ(g->style()->fillStyle()->draws(), c.draws) << c.name;
    }
}

TEST(StyleArchive, LegacyFlatKeysAreReadFirstSoElementDictionariesWin)
{
    Ref<SolidStyleGraphic> g = solid();
    // The flat width of 3 is read first and then replaced by the nested 5. The nested dictionary
    // has no colour, so the red from the flat key stays, which shows that it overrides key by key
    // and not as a whole. The unreadable fill colour leaves the fill white.
    g->style()->loadPropertyListRepresentation(
        {{"DrawsFill", "NO"},
         {"StrokeLineWidth", 3},
         {"StrokeColor", KAColor::propertyListRepresentation(kRed)},
         {"FillColor", "not a colour"},
         {"LineType", 2},
         {"stroke", QVariantMap{{"Width", 5}}}},
        nullptr);
    EXPECT_FALSE(g->style()->fillStyle()->draws());
    EXPECT_EQ(g->style()->strokeStyle()->lineWidth(), 5);
    EXPECT_EQ(g->style()->strokeStyle()->color(), kRed);
    EXPECT_EQ(g->style()->fillStyle()->color(), Color::colorWithCalibratedRed(1, 1, 1));
    EXPECT_EQ(g->style()->count(), 5) << "reading never adds or drops elements";
}

// Values from a document are brought into the range the setters allow.
TEST(StyleArchive, NumbersFromADocumentAreClampedToTheirSettersRanges)
{
    Ref<SolidStyleGraphic> g = solid();
    // Two treatments meet here. Numbers outside a range move to its nearest end, so the gap ratio
    // 7 becomes 1 and the width -3 becomes 0. A negative join and an angle of "nan" have no
    // nearest valid value and leave the defaults, round join and 90.
    g->style()->loadPropertyListRepresentation(
        {{"stroke", QVariantMap{{"Width", -3}, {"GapRatio", 7}, {"CornerRadius", -2}, {"Join", -1}}},
         {"fill", QVariantMap{{"MiddleFraction", 4}, {"GradientAngle", "nan"}}},
         {"text position", QVariantMap{{"Pad", -4}, {"VerticalPad", -1}}}},
        nullptr);
    MorvaneStyle* s = g->style();
    EXPECT_EQ(s->strokeStyle()->lineWidth(), 0);
    EXPECT_EQ(s->strokeStyle()->gapWidth(), 1);
    EXPECT_EQ(s->strokeStyle()->cornerRadius(), 0);
    EXPECT_EQ(s->strokeStyle()->lineJoin(), StrokeStyleElement::kRoundJoin) << "a negative join is refused";
    EXPECT_EQ(s->fillStyle()->middleFraction(), 1);
    EXPECT_EQ(s->fillStyle()->gradientAngle(), 90);
    EXPECT_EQ(s->textPositionStyle()->paddingAroundTextInPixels(), 0);
    EXPECT_EQ(s->textPositionStyle()->verticalPadding(), 0);

    Ref<RecordingLine> line = Graphic::create<RecordingLine>();
    // The upper limits are checked on a line, where a width of 5000 is cut to 1000.
    line->style()->loadPropertyListRepresentation({{"stroke", QVariantMap{{"Width", 5000}, {"HeadScale", 1e9}}}}, nullptr);
    EXPECT_EQ(line->style()->lineStyle()->lineWidth(), 1000);
    EXPECT_EQ(line->style()->lineStyle()->headScale(), LineStyleElement::kMaxArrowScale);
}

// Old documents imply old defaults for missing keys, but only when read from a file; copies and
// style dictionaries keep the element's values.
TEST(StyleArchive, OldDefaultsApplyOnlyThroughTheFileImportContext)
{
    // Each element gets a dictionary, but none of them mentions the join, cap, angle, middle
    // colour or vertical padding. Whatever the checks find for these five comes from defaults.
    const QVariantMap archive{{"stroke", QVariantMap{{"Width", 2}}},
                              {"fill", QVariantMap{{"FillType", 2}, {"TrippleBlend", "YES"}}},
                              {"text position", QVariantMap{{"Flow", 1}}}};
    struct Case {
        const char* name;
        // A factory instead of an object, so each case builds its own context. The common base
        // type lets one table hold three unrelated kinds.
        std::function<Ref<KFObject>()> context;
        quint32 join, cap;
        float angle;
        Color middle;
        qint32 verticalPadding;
    };
    const Color defaultMiddle = Color::colorWithCalibratedRed(145 / 255.0, 234 / 255.0, 150 / 255.0);
    const Color oldMiddle = Color::colorWithCalibratedRed(0.2, 1.0, 0.8);
    // The inner lambda captures the version by value because it runs in the loop below, long after
    // the outer call has returned.
    const auto fileContext = [](qint32 version) {
        return [version] {
            Ref<PropertyListImportContext> c = makeRef<PropertyListImportContext>();
            c->setLoadingVersion(version);
            return Ref<KFObject>(c);
        };
    };
    // The old defaults end at different versions. Join and cap are 0 for version 2 but already 1
    // for version 5, while angle, middle colour and vertical padding still have their old values
    // in version 5 and change with version 6. Copies and style dictionaries behave like version 6.
    const Case cases[] = {
        {"version 2 file", fileContext(2), 0, 0, 0, oldMiddle, 0},
        {"version 5 file", fileContext(5), 1, 1, 0, oldMiddle, 0},
        {"version 6 file", fileContext(6), 1, 1, 90, defaultMiddle, 5},
        {"duplication", [] { return Ref<KFObject>(makeRef<DuplicationContext>(nullptr)); }, 1, 1, 90, defaultMiddle, 5},
        {"style dictionary", [] { return Ref<KFObject>(makeRef<StyleDictionaryHelper>(QVariantMap{})); }, 1, 1, 90,
         defaultMiddle, 5},
    };
    for (const Case& c : cases) {
        Ref<KFObject> context = c.context();
        // Yields a plain pointer into the object held by context, which must therefore stay in
        // scope until loading is done. The assertion ends the test before a null context could be
        // mistaken for a load without one.
        auto* importContext = dynamic_cast<KMStyleImportContext*>(context.get());
        ASSERT_NE(importContext, nullptr) << c.name;
        Ref<SolidStyleGraphic> g = solid();
        g->style()->loadPropertyListRepresentation(archive, importContext);
        MorvaneStyle* s = g->style();
        EXPECT_EQ(s->strokeStyle()->lineJoin(), c.join) << c.name;
        EXPECT_EQ(s->strokeStyle()->lineCap(), c.cap) << c.name;
        EXPECT_EQ(s->fillStyle()->gradientAngle(), c.angle) << c.name;
        EXPECT_EQ(s->fillStyle()->middleColor(), c.middle) << c.name;
        EXPECT_EQ(s->textPositionStyle()->verticalPadding(), c.verticalPadding) << c.name;
    }
}

TEST(StyleArchive, TransferDictionariesMergeIntoExistingEntries)
{
    Ref<SolidStyleGraphic> g = solid();
    g->style()->fillStyle()->setColor(kRed);
    // Begins with one key the fill does not know and one it does. Merging has to keep "Extra" and
    // replace the old "Color"; putting in a new fill dictionary would lose the first.
    QVariantMap transfer{{"fill", QVariantMap{{"Extra", 1}, {"Color", "old"}}}};
    g->style()->addStyle(StyleFilterFill, transfer);
    const QVariantMap fill = transfer.value("fill").toMap();
    EXPECT_EQ(fill.value("Extra"), QVariant(1));
    EXPECT_EQ(fill.value("Color"), QVariant(KAColor::propertyListRepresentation(kRed)));
    EXPECT_EQ(fill.value("GradientAngle"), QVariant(90.0)) << "every attribute, not only differences";
    EXPECT_FALSE(transfer.contains("stroke"));
}

TEST(StyleArchive, SimilarityComparesOnlyElementsBothStylesHold)
{
    Ref<SolidStyleGraphic> shape = solid();
    Ref<RecordingLine> line = Graphic::create<RecordingLine>();
    shape->style()->fillStyle()->setColor(kRed); // lines have no fill: not compared
    // The red fill plays no part, since only one side has a fill. What differs is that the line's
    // shadow starts undrawn, and turning it on below makes the two styles similar.
    EXPECT_FALSE(shape->style()->isSimilarToStyle(line->style(), StyleFilterAll)) << "shadows differ";
    line->style()->shadowStyle()->setDraws(true);
    EXPECT_TRUE(shape->style()->isSimilarToStyle(line->style(), StyleFilterStroke | StyleFilterShadow));
    // A shape's stroke element and a line's line element count as counterparts under the stroke
    // filter, so the width of 3 is noticed.
    line->style()->lineStyle()->setLineWidth(3);
    EXPECT_FALSE(shape->style()->isSimilarToStyle(line->style(), StyleFilterStroke));
    // With no element held by both sides there is nothing to differ, and the answer is true. The
    // empty style below is similar to any style for the same reason.
    EXPECT_TRUE(shape->style()->isSimilarToStyle(line->style(), StyleFilterFill));
    EXPECT_TRUE(makeRef<MorvaneStyle>()->isSimilarToStyle(line->style(), StyleFilterAll));
}

TEST(StyleArchive, ElementsThatBothDoNotDrawAreSimilarWhateverTheirColours)
{
    Ref<StrokeStyleElement> a = makeRef<StrokeStyleElement>();
    Ref<StrokeStyleElement> b = makeRef<StrokeStyleElement>();
    a->setDraws(false);
    b->setDraws(false);
    // Colour and width are changed after drawing is switched off, so the elements do differ in
    // their settings and only the undrawn state makes them similar.
    b->setColor(kRed);
    b->setLineWidth(9);
    EXPECT_TRUE(a->isSimilarToStyleElement(b.get(), StyleFilterStroke));
    Ref<TextPositionStyleElement> p = makeRef<TextPositionStyleElement>();
    Ref<TextPositionStyleElement> q = makeRef<TextPositionStyleElement>();
    q->setTextScale({0.1, 0.1, 0.5, 0.5});
    EXPECT_FALSE(p->isSimilarToStyleElement(q.get(), StyleFilterTextPosition));
    // Removing a single bit from the full filter hides the differing text area, so the filter
    // alone decides the outcome here.
    EXPECT_TRUE(p->isSimilarToStyleElement(q.get(), StyleFilterAll & ~StyleFilterTextPosition));
}

TEST(StyleArchive, CopyStyleBetweenDocumentsCopiesEverySetting)
{
    // Two fixtures give source and target separate documents, each with its own undo stack. The
    // copy must be undoable in the target's document.
    CanvasFixture here;
    CanvasFixture there;
    Ref<SolidStyleGraphic> source = solid();
    here.canvas->addGraphicToLayerIndex(source, 0);
    source->style()->fillStyle()->setFillType(2);
    source->style()->fillStyle()->setGradientColor(kRed);
    source->style()->strokeStyle()->setLinePattern(3);
    Ref<SolidStyleGraphic> target = solid();
    there.canvas->addGraphicToLayerIndex(target, 0);
    target->style()->copyStyle(source->style());
    // No default style is passed, unlike in archiveOf, so the comparison is not confined to
    // differences from the class defaults.
    EXPECT_EQ(target->style()->propertyListRepresentation(nullptr, nullptr),
              source->style()->propertyListRepresentation(nullptr, nullptr));
    EXPECT_TRUE(there.undo()->canUndo());
}

TEST(StyleDictionaryHelper, AnUnreadableShapeDefinitionIsSkippedAndRecorded)
{
    // Has to come before the names are listed. If the list were empty, value(0) would return an
    // empty string and the assertion below would stop the test.
    Shape::initialize();
    const QString known = Shape::allShapeNames().value(0);
    ASSERT_FALSE(known.isEmpty());
    // Of the two entries, one is a map with an unreadable path and the other, 17, is not a map at
    // all. Each accounts for one of the two errors. The known name still finds its shape because
    // it came from the list of existing shapes and does not depend on the broken entry.
    Ref<StyleDictionaryHelper> helper = makeRef<StyleDictionaryHelper>(QVariantMap{
        {"ExportShapes", QVariantList{QVariantMap{{"ShapeName", known}, {"StrokePath", "garbage"}}, 17}}});
    Ref<Shape> shape = helper->shapeFromIdentifier(known);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->shapeName(), known);
    EXPECT_EQ(helper->errors().size(), 2);
    EXPECT_FALSE(helper->shapeFromIdentifier(QVariant()));

    // A name only the unreadable entry could have held gets no shape, not the replacement.
    EXPECT_FALSE(helper->shapeFromIdentifier(QStringLiteral("StyleArchiveTest.Lost")));

    // A definition that reads but that the registry refuses (it has no name) gives no shape and
    // an error instead of raising to the pasting code.
    const Ref<Shape> prototype = Shape::shapeWithShapeName(known);
    const auto* loadable = dynamic_cast<const LoadableShape*>(prototype.get());
    ASSERT_TRUE(loadable);
    // Starting from a real definition and removing only its name leaves everything else readable,
    // so the single error can come only from the missing name.
    QVariantMap nameless = loadable->propertyListRepresentation();
    nameless.remove(QStringLiteral("ShapeName"));
    Ref<StyleDictionaryHelper> refusing =
        makeRef<StyleDictionaryHelper>(QVariantMap{{"ExportShapes", QVariantList{nameless}}});
    EXPECT_NO_THROW(EXPECT_FALSE(refusing->shapeFromIdentifier(QString())));
    EXPECT_EQ(refusing->errors().size(), 1);
}

TEST(StyleDictionaryHelper, LineEndsEmbedOnlyIntoAnExistingDictionary)
{
    Shape::initialize();
    // Calling first() on an empty list is not allowed, so this has to be a fatal assertion.
    ASSERT_FALSE(LineEnd::allLineEnds().isEmpty());
    Ref<LineEnd> end = LineEnd::allLineEnds().first()->copy();
    Ref<StyleDictionaryHelper> helper = makeRef<StyleDictionaryHelper>(QVariantMap{});
    EXPECT_EQ(helper->identifierForLineEnd(nullptr), QVariant(QStringLiteral("0")));
    // The helper was built on an empty dictionary, so asking for an identifier returns the line
    // end's name but embeds no definition. Looking the name up again still succeeds, which means a
    // line end need not be in the dictionary to be found.
    EXPECT_EQ(helper->identifierForLineEnd(end.get()), QVariant(end->lineEndName()));
    EXPECT_TRUE(helper->styleDictionary().isEmpty());
    EXPECT_FALSE(helper->lineEndFromIdentifier(QStringLiteral("0")));
    Ref<LineEnd> back = helper->lineEndFromIdentifier(end->lineEndName());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lineEndName(), end->lineEndName());
    EXPECT_THROW(helper->identifierForImageReference(nullptr), KBException);

    // One entry is text where a map belongs, the other an empty map. Neither gives a line end, yet
    // together they leave a single error, so the error count is not the number of failed lookups.
    Ref<StyleDictionaryHelper> damaged = makeRef<StyleDictionaryHelper>(
        QVariantMap{{"ExportLineEnds", QVariantMap{{"Bad", "not a definition"}, {"Nameless", QVariantMap{}}}}});
    EXPECT_FALSE(damaged->lineEndFromIdentifier(QStringLiteral("Bad")));
    EXPECT_FALSE(damaged->lineEndFromIdentifier(QStringLiteral("Nameless")));
    EXPECT_EQ(damaged->errors().size(), 1);
}
