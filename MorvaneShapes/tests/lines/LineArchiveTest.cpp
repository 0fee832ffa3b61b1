/*
 * Checks how lines are written to property lists and read back, both by exporting live lines and
 * by feeding hand-written dictionaries to the importer. Reading takes two passes that share one
 * import context: the first creates graphics from dictionaries, and the second,
 * restoreFromArchiveWithContext, turns archived target identifiers into connections. Where ends
 * matter, the graphics go onto a canvas between the passes. Tests of flags and styles stop after
 * the first pass, because their lines have no attached ends.
 */
#include "LineTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "lines/KMLabelConnection.h"
#include "styles/ShadowStyleElement.h"

#include <gtest/gtest.h>

using namespace LineTest;

namespace {

// Reads graphics into one canvas's import context, as a canvas does: every graphic first, then
// the second pass.
struct Reading {
    // The member's initialiser runs before this body although it is declared further down, so the
    // context already exists here.
    Reading() { context->beginModelImport({}, nullptr); }
    // Runs the first pass only. A caller whose archive names targets must call
    // restoreFromArchiveWithContext itself, with this same context.
    Ref<Graphic> read(const QVariantMap& dictionary)
    {
        return Graphic::graphicWithPropertyListRepresentation(dictionary, context.get());
    }
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
};

// Gives null when the dictionary does not produce a line, so callers assert on the result. The
// Reading ends with this call, leaving no context for a second pass; use it only for archives
// without ends.
Ref<LineGraphic> readLine(const QVariantMap& dictionary)
{
    Reading reading;
    Ref<Graphic> g = reading.read(dictionary);
    return Ref<LineGraphic>(dynamic_cast<LineGraphic*>(g.get()));
}

} // namespace

// A Bézier line with attached ends, control offsets and two labels, and an orthogonal line
// with a fixed bar, read back into a second canvas.
TEST(LineArchive, RoundTrip)
{
    LineCanvas f;
    OutlineGraphic* left = f.add(LineTest::shape(QRectF(0, 0, 100, 100)));
    OutlineGraphic* right = f.add(LineTest::shape(QRectF(300, 0, 100, 100), false, {{-0.5, 0}, {0, 0.5}}));
    LineGraphic* curve = f.add(line({{50, 50}, {200, 150}, {350, 50}}, LineStyleElement::BezierLine));
    attachTail(curve, left);
    attachHead(curve, right, 2);
    // Building the path fills in the control offsets, so there is a full set (2 * 3 - 2 = 4)
    // before one of them is changed.
    curve->bezierPath();
    // The new control point lies 30 points to the right of the middle bend at (200, 150), so the
    // comparison after reading covers an offset set by hand as well as derived ones.
    curve->setControlPoint({230, 150}, curve->pointAtIndex(1), 2);
    QList<Ref<KMLabelConnection>> labelConnections;
    // Both positions are exact in binary, which lets them be compared with EXPECT_EQ after the
    // trip through a property list.
    for (float position : {0.25f, 0.75f}) {
        Graphic* label = f.add(CanvasTest::box(QStringLiteral("label"), QRectF(0, 0, 20, 10)));
        Ref<KMLabelConnection> c = curve->newLabelConnectionAtPosition(position);
        c->connect(label);
        c->setOffset(-6);
        labelConnections.append(c);
    }
    LineGraphic* elbow = f.add(line({{0, 300}, {200, 400}}, LineStyleElement::OrthogonalLine));
    elbow->setAllowConnectionsToBeMade(false);

    Ref<PropertyListExportContext> out = makeRef<PropertyListExportContext>(f.document.get());
    QList<QVariantMap> written;
    // The order fixes the indexes used below: 0 and 1 are the boxes, 2 the curve, 3 the elbow. The
    // labels are left out; their connections are archived one by one further down.
    for (Graphic* g : QList<Graphic*>{left, right, curve, elbow})
        written.append(g->propertyListRepresentation(out.get()));
    QVariantMap elbowArchive = written[3];
    elbowArchive.insert("OrthogonalBarPosition", 40.0);
    elbowArchive.insert("OrthogonalBarAutomatic", "NO");
    written[3] = elbowArchive;

    // One context serves all four graphics and the label connections, since identifiers are looked
    // up among what that context has read.
    Reading reading;
    QList<Ref<Graphic>> read;
    for (const QVariantMap& dictionary : written)
        read.append(reading.read(dictionary));
    // The graphics join the canvas before the second pass because a line off the canvas is missing
    // from its targets' connection lists, and the count of 1 on the right box depends on that.
    LineCanvas g;
    for (const Ref<Graphic>& graphic : read)
        g.canvas->addGraphicToFirstVisibleUnlockedLayer(graphic);
    for (const Ref<Graphic>& graphic : read)
        graphic->restoreFromArchiveWithContext(reading.context.get());
    auto* curveBack = dynamic_cast<LineGraphic*>(read[2].get());
    auto* elbowBack = dynamic_cast<LineGraphic*>(read[3].get());
    ASSERT_TRUE(curveBack && elbowBack);
    EXPECT_EQ(curveBack->pointArray(), curve->pointArray());
    EXPECT_EQ(curveBack->relativeControlPoints(), curve->relativeControlPoints());
    EXPECT_EQ(curveBack->tailGraphic(), read[0].get());
    EXPECT_EQ(curveBack->headGraphic(), read[1].get());
    // Magnets are numbered from 1, so 2 is the right box's second magnet, (0, 0.5), at the middle
    // of its bottom edge: (350, 100).
    EXPECT_EQ(curveBack->head()->targetInfo(), 2);
    EXPECT_EQ(read[1]->connections().size(), 1);
    EXPECT_TRUE(curveBack->allowConnectionsToBeMade());

    // Restoring finds the line through the context; connect then supplies the label, here a new
    // box on the second canvas. That is why target() is expected to be the line and not the box.
    for (const Ref<KMLabelConnection>& c : labelConnections) {
        Ref<KMLabelConnection> back = makeRef<KMLabelConnection>();
        back->loadPropertyListRepresentation(c->propertyListRepresentation(out.get()), reading.context.get());
        back->restoreFromArchiveWithContext(reading.context.get());
        back->connect(g.add(CanvasTest::box()));
        EXPECT_EQ(back->target(), curveBack);
        EXPECT_EQ(back->position(), c->position());
        EXPECT_EQ(back->offset(), -6);
    }
    EXPECT_EQ(curveBack->labels().size(), 2);

    EXPECT_FALSE(elbowBack->allowConnectionsToBeMade());
    // Reading the bar back from a new archive covers both loading and saving of the two keys put
    // in by hand.
    EXPECT_EQ(elbowBack->propertyListRepresentation(nullptr).value("OrthogonalBarPosition").toDouble(), 40.0);
    EXPECT_EQ(elbowBack->propertyListRepresentation(nullptr).value("OrthogonalBarAutomatic"), "NO");
}

// "ControlPoints" only for a Bézier line with 2n-2 offsets; the flags only when NO.
TEST(LineArchive, KeysWrittenOnlyWhenTheyCarrySomething)
{
    Ref<LineGraphic> bezier = line({{0, 0}, {50, 50}, {100, 0}}, LineStyleElement::BezierLine);
    bezier->bezierPath();
    ASSERT_EQ(bezier->relativeControlPoints().count(), 4u);
    QVariantMap archive = bezier->propertyListRepresentation(nullptr);
    EXPECT_EQ(archive.value("ControlPoints").toList().size(), 4);
    EXPECT_FALSE(archive.contains("AllowToConnect"));
    EXPECT_EQ(archive.value("AllowLabelDrop"), "NO"); // new lines take no dropped labels

    // Both flags are flipped, so the two keys swap: AllowLabelDrop disappears and AllowToConnect
    // appears.
    bezier->setAllowShapesToBecomeLabels(true);
    bezier->setAllowConnectionsToBeMade(false);
    bezier->addPoint({150, 50}); // five offsets short of 2n-2 = 6
    // The archive is taken before the path is built again, while the offsets still do not match
    // the four points.
    archive = bezier->propertyListRepresentation(nullptr);
    EXPECT_FALSE(archive.contains("ControlPoints"));
    EXPECT_FALSE(archive.contains("AllowLabelDrop"));
    EXPECT_EQ(archive.value("AllowToConnect"), "NO");

    const Ref<LineGraphic> back = readLine(archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->relativeControlPoints().count(), 0u);
    back->bezierPath();
    EXPECT_EQ(back->relativeControlPoints().count(), 6u); // derived from the path
    // A missing AllowLabelDrop reads as allowed, although a newly made line starts with it off.
    // The reader therefore cannot leave the flag at its initial value.
    EXPECT_TRUE(back->allowShapesToBecomeLabels());

    archive.remove("AllowToConnect");
    EXPECT_TRUE(readLine(archive)->allowConnectionsToBeMade());
}

// Documents of version 4 and older kept the line's connection flag in the graphic's one and had
// no dropped labels.
TEST(LineArchive, VersionFourDocuments)
{
    // The flags contradict each other so that the version decides: version 4 takes
    // AllowConnections and ignores the other two, giving false twice, while a current document
    // takes those two, giving true twice.
    const QVariantMap archive{{"Class", "LineGraphic"}, {"Points", QVariantList{"{0, 0}", "{10, 0}"}},
                              {"AllowConnections", "NO"}, {"AllowToConnect", "YES"}, {"AllowLabelDrop", "YES"}};
    Reading reading;
    // The version has to be set before reading, because the first pass already interprets the
    // flags.
    reading.context->setLoadingVersion(4);
    const Ref<Graphic> read = reading.read(archive);
    const Ref<LineGraphic> old(dynamic_cast<LineGraphic*>(read.get()));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->allowConnectionsToBeMade());
    EXPECT_FALSE(old->allowShapesToBecomeLabels());
    const Ref<LineGraphic> current = readLine(archive);
    EXPECT_TRUE(current->allowConnectionsToBeMade());
    EXPECT_TRUE(current->allowShapesToBecomeLabels());
}

// An end whose target is not found stays free; a string is an older file's target identifier;
// damaged point lists still give a line of two points.
TEST(LineArchive, EndsResolvedInTheSecondPass)
{
    LineCanvas f;
    OutlineGraphic* target = f.add(LineTest::shape(QRectF(0, 0, 10, 10)));
    Reading reading;
    // The target was never read from an archive, so it is registered under its identifier by hand.
    // Nothing is registered under 999, which leaves the tail unresolved.
    reading.context->setGraphicForID(target, qint64(target->uniqueID()));
    Ref<Graphic> g = reading.read({{"Class", "LineGraphic"},
                                   {"Points", QVariantList{"{0, 0}"}},
                                   {"Head", QString::number(target->uniqueID())},
                                   {"Tail", QVariantMap{{"ID", 999}}}});
    auto* l = dynamic_cast<LineGraphic*>(g.get());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->pointCount(), 2);
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(g);
    l->restoreFromArchiveWithContext(reading.context.get());
    EXPECT_EQ(l->headGraphic(), target);
    EXPECT_EQ(l->tail(), nullptr);
}

// Each line reads into a default style of its own: it archives as a copy of the class's default
// does, and changing one line's style leaves the next line and the default as they were.
TEST(LineArchive, EveryLineHasItsOwnDefaultStyle)
{
    const Ref<LineGraphic> first = readLine({{"Class", "LineGraphic"}, {"Points", QVariantList{"{0, 0}", "{10, 0}"}}});
    const Ref<LineGraphic> second = readLine({{"Class", "LineGraphic"}, {"Points", QVariantList{"{0, 0}", "{10, 0}"}}});
    ASSERT_TRUE(first && second);
    MorvaneStyle* shared = first->defaultStyle();
    ASSERT_TRUE(first->style() && second->style() && shared);
    EXPECT_NE(first->style(), second->style());
    EXPECT_NE(first->style(), shared);
    EXPECT_EQ(first->style()->graphic(), first.get());
    // This baseline is used twice: the first line's style must match it now and differ from it
    // once the width changes.
    const QVariantMap asDefault = shared->copy()->propertyListRepresentation(nullptr, shared);
    EXPECT_EQ(first->style()->propertyListRepresentation(nullptr, shared), asDefault);
    EXPECT_EQ(first->style()->elementNames(), shared->elementNames());
    EXPECT_FALSE(first->style()->shadowStyle()->draws());

    first->lineElement()->setLineWidth(7);
    EXPECT_NE(first->style()->propertyListRepresentation(nullptr, shared), asDefault);
    EXPECT_NE(second->lineElement()->lineWidth(), 7);
    EXPECT_NE(shared->lineStyle()->lineWidth(), 7);
}

// A line read from an archive makes its default style when first asked for it, and an archived
// style that says only what the default says leaves it unmade. Whatever the archived style says,
// and whatever the document's version, the line must read, draw its settings and archive as a line
// made whole and then read.
TEST(LineArchive, AnArchivedStyleReadsAsIntoALineMadeWhole)
{
    const auto stroke = [](QVariantMap element) { return QVariantMap{{"stroke", element}}; };
    struct Case {
        const char* name;
        QVariant style; // none: no style key at all
        qint32 version;
        bool styleMadeByReading;
    };
    // A style may stay unmade only if it adds nothing to the default; skipping any other would
    // lose settings. The same pair of "0" ends gives false in a current document but true in
    // version 2.
    const Case cases[] = {
        {"no style", QVariant(), PropertyListImportContext::kCurrentLoadingVersion, false},
        {"an empty style", QVariantMap(), PropertyListImportContext::kCurrentLoadingVersion, false},
        {"no ends, as saved", stroke({{"HeadArrow", "0"}, {"TailArrow", "0"}}), PropertyListImportContext::kCurrentLoadingVersion, false},
        {"an old document's ends", stroke({{"HeadArrow", "0"}, {"TailArrow", "0"}}), 2, true},
        {"a head arrow", stroke({{"HeadArrow", "FilledArrow"}, {"TailArrow", "0"}}), PropertyListImportContext::kCurrentLoadingVersion, true},
        {"an end as a number", stroke({{"HeadArrow", 0}}), PropertyListImportContext::kCurrentLoadingVersion, true},
        {"a wide stroke", stroke({{"Width", 3.0}, {"HeadArrow", "0"}}), PropertyListImportContext::kCurrentLoadingVersion, true},
        {"orthogonal", stroke({{"LineType", 1}}), PropertyListImportContext::kCurrentLoadingVersion, true},
        {"a drawn shadow", QVariantMap{{"shadow", QVariantMap{{"Draws", "YES"}}}}, PropertyListImportContext::kCurrentLoadingVersion, true},
        {"a legacy colour", QVariantMap{{"StrokeColor", QVariantMap{{"r", "1"}, {"g", "0"}, {"b", "0"}}}}, PropertyListImportContext::kCurrentLoadingVersion, true},
        {"an element of another class", QVariantMap{{"fill", QVariantMap{{"Draws", "NO"}}}}, PropertyListImportContext::kCurrentLoadingVersion, true},
    };
    for (const Case& c : cases) {
        QVariantMap archive{{"Class", "LineGraphic"}, {"Points", QVariantList{"{0, 0}", "{40, 30}"}}};
        // An empty map is still a valid QVariant, so "an empty style" writes the key and only "no
        // style" omits it.
        if (c.style.isValid())
            archive.insert("Style", c.style);
        Reading reading;
        reading.context->setLoadingVersion(c.version);
        const Ref<Graphic> read = reading.read(archive);
        auto* line = dynamic_cast<LineGraphic*>(read.get());
        ASSERT_TRUE(line) << c.name;
        // The reference line is created first and then loaded from the same archive at the same
        // version.
        const Ref<LineGraphic> made = Graphic::create<LineGraphic>();
        PropertyListImportContext madeContext;
        madeContext.setLoadingVersion(c.version);
        made->loadPropertyListRepresentation(archive, &madeContext);

        // This check must come before line->style(), which would make the style and hide whether
        // reading had done so.
        EXPECT_EQ(line->hasOwnStyle(), c.styleMadeByReading) << c.name;
        EXPECT_EQ(line->lineType(), made->lineType()) << c.name;
        EXPECT_EQ(line->layoutWeight(), made->layoutWeight()) << c.name;
        ASSERT_TRUE(line->style()) << c.name;
        EXPECT_EQ(line->style()->graphic(), line) << c.name;
        const LineStyleElement* own = line->lineElement();
        const LineStyleElement* theirs = made->lineElement();
        ASSERT_TRUE(own && theirs) << c.name;
        EXPECT_EQ(own->lineWidth(), theirs->lineWidth()) << c.name;
        // Only the presence of an arrow is compared, not which object each line holds.
        EXPECT_EQ(bool(own->headArrow()), bool(theirs->headArrow())) << c.name;
        EXPECT_EQ(line->style()->shadowStyle()->draws(), made->style()->shadowStyle()->draws()) << c.name;
        const Ref<PropertyListExportContext> out = PropertyListExportContext::createWithModel(nullptr, false);
        // Comparing whole archives also catches differences in settings not checked one by one
        // above.
        EXPECT_EQ(line->propertyListRepresentation(out.get()), made->propertyListRepresentation(out.get())) << c.name;
    }
}
