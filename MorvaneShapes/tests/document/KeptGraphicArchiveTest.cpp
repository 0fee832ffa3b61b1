// The archives an autosave keeps for the next: after any kind of edit the autosaved canvas is the
// one a save writes, and only the graphics that changed are archived again.
#include "ArchivingTestSupport.h"
#include "SolidGraphicTestSupport.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/NativeFileSnapshot.h"
#include "graphics/Group.h"
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"

#include "AppKit/TextAttributeNames.h"
#include "Foundation/AttributedString.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <functional>

namespace KeptGraphicArchiveTest {

using ArchivingTestSupport::CountedShape;

// A canvas with a custom shape, two shapes joined by a line with a custom head, a group and a
// shape with text: what graphics refer to that the document must carry.
struct Diagram {
    Diagram()
    {
        // Turned off before the first insertion, and the struct does not turn it on again.
        document->undoManager()->disableUndoRegistration();
        Ref<LoadableShape> outline = makeRef<LoadableShape>();
        outline->loadPropertyListRepresentation(
            ArchivingTestSupport::customShapeEntry(QStringLiteral("KeptArchiveTest.Blob"), {{0, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}));
        custom = add(Graphic::create<CountedShape>());
        custom->setShape(outline);
        custom->setBounds(QRectF(0, 0, 40, 40));
        left = add(Graphic::create<CountedShape>());
        left->setBounds(QRectF(100, 0, 40, 40));
        right = add(Graphic::create<CountedShape>());
        right->setBounds(QRectF(300, 0, 40, 40));
        // The line runs between the centres of the two shapes, from (120, 20) to (320, 20), the
        // points its ends are then connected at.
        line = LineTest::line({left->bounds().center(), right->bounds().center()});
        Ref<LoadableLineEnd> head = makeRef<LoadableLineEnd>();
        head->loadPropertyListRepresentation(ArchivingTestSupport::customLineEndEntry(QStringLiteral("KeptArchiveTest.Hook")));
        line->lineElement()->setHeadArrow(head);
        canvas->insertGraphic(line, 0, nullptr);
        line->setTail(left->newConnectionAtPoint(QPointF(), 0));
        line->setHead(right->newConnectionAtPoint(QPointF(), 0));
        member = add(Graphic::create<CountedShape>());
        member->setBounds(QRectF(0, 100, 40, 40));
        Graphic* other = add(Graphic::create<CountedShape>());
        other->setBounds(QRectF(60, 100, 40, 40));
        // Grouping puts one group in the place of the two shapes, so the canvas lists six
        // graphics: custom, left, right, the line, the group and texted.
        group = Group::groupGraphics({member, other});
        texted = add(Graphic::create<CountedShape>());
        texted->setBounds(QRectF(0, 200, 80, 40));
        texted->setTextContents(AttributedString(QStringLiteral("first words")));
    }
    // The pointer returned is borrowed. It stays valid while the canvas, or for a member its
    // group, holds the graphic, so a case that removes a shape must not use its pointer
    // afterwards.
    CountedShape* add(const Ref<CountedShape>& graphic)
    {
        canvas->insertGraphic(graphic, 0, nullptr);
        return graphic.get();
    }
    // The callback builds the same dictionary as a plain save; running it inside autosaveSnapshot
    // is what lets kept archives be used. A failed snapshot gives an empty map, so callers see
    // missing graphics instead of reading an empty optional.
    QVariantMap autosaved()
    {
        KMError error;
        const std::optional<NativeFileSnapshot> snapshot = document->autosaveSnapshot([this] { return document->dictionaryForDocument(); }, &error);
        return snapshot ? snapshot->dictionary : QVariantMap();
    }

    // Must stay declared before canvas, whose initializer reads the document's first model. The
    // document owns that model; canvas only points to it.
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    CountedShape* custom = nullptr;
    CountedShape* left = nullptr;
    CountedShape* right = nullptr;
    CountedShape* member = nullptr;
    CountedShape* texted = nullptr;
    Ref<LineGraphic> line;
    Ref<Group> group;
};

// The part of a one-canvas document dictionary the graphics make.
QVariantMap canvasPart(const QVariantMap& dictionary)
{
    QVariantMap part;
    // A key the dictionary lacks is inserted with an invalid value, so a key present on one side
    // only still shows up as a difference.
    for (const char* key : {"GraphicsList", "ExportShapes", "ExportLineEnds", "Layers"})
        part.insert(QLatin1String(key), dictionary.value(QLatin1String(key)));
    return part;
}

} // namespace KeptGraphicArchiveTest

TEST(KeptGraphicArchive, AfterEachKindOfEditTheAutosaveWritesWhatASaveWrites)
{
    using KeptGraphicArchiveTest::Diagram;
    // The edits reach the document by different routes: setters on the shape, a member inside a
    // group, the text storage changed directly, a neighbour's removal. An archive that one of
    // these routes failed to drop would come back stale. The first case, with no edit, checks
    // plain reuse.
    const struct {
        const char* edit;
        std::function<void(Diagram&)> apply;
    } cases[] = {
        {"nothing", [](Diagram&) {}},
        {"a shape moved", [](Diagram& d) { d.left->setBounds(QRectF(120, 10, 40, 40)); }},
        {"a group's member moved", [](Diagram& d) { d.member->setBounds(QRectF(0, 120, 50, 40)); }},
        {"grid edges, announced only by their undo", [](Diagram& d) { d.custom->setGridEdges(false); }},
        {"notes", [](Diagram& d) { d.right->setNotes(AttributedString(QStringLiteral("a note"))); }},
        {"text typed into the storage", [](Diagram& d) { d.texted->textArea()->contents()->replaceCharactersInRange(NSMakeRange(0, 5), QStringLiteral("last")); }},
        {"the text's attributes", [](Diagram& d) {
             // Covers the five characters of "first", so the text splits into two runs of
             // attributes.
             d.texted->textArea()->contents()->setAttributes({{NSFontAttributeName, TextAreaTest::font(QStringLiteral("Courier"), 30)}}, NSMakeRange(0, 5));
         }},
        {"the line's head arrow", [](Diagram& d) { d.line->lineElement()->setHeadArrow(LineEnd::lineEndWithName(QStringLiteral("FilledBall"))); }},
        {"the shape a line ends on removed", [](Diagram& d) { d.canvas->removeGraphic(d.right); }},
        {"the custom shape replaced", [](Diagram& d) { d.custom->setShape(Shape::shapeWithShapeName(QStringLiteral("Star"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        // A new diagram for each case, so that an edit cannot hide behind an archive dropped by an
        // earlier one.
        Diagram d;
        // This first autosave fills the kept archives. Without it the autosave after the edit
        // would archive everything afresh and could not show a stale one.
        const QVariantMap first = d.autosaved();
        ASSERT_EQ(first.value("GraphicsList").toList().size(), 6);
        c.apply(d);
        const QVariantMap autosaved = d.autosaved();
        // Twice: the second autosave gives back what the first kept after the edit.
        EXPECT_EQ(KeptGraphicArchiveTest::canvasPart(autosaved), KeptGraphicArchiveTest::canvasPart(d.document->dictionaryForDocument()));
        EXPECT_EQ(KeptGraphicArchiveTest::canvasPart(d.autosaved()), KeptGraphicArchiveTest::canvasPart(autosaved));
    }
}

TEST(KeptGraphicArchive, OnlyChangedGraphicsAreArchivedAgainAndOnlyByAutosaves)
{
    KeptGraphicArchiveTest::Diagram d;
    d.autosaved();
    // The count rises each time the shape is archived; 1 here comes from the autosave just made
    // and is the base for the numbers below.
    ASSERT_EQ(d.left->archived, 1);
    d.autosaved();
    EXPECT_EQ(d.left->archived, 1) << "unchanged: its kept archive";
    EXPECT_EQ(d.member->archived, 1) << "a group's member is archived by its group";

    d.left->setBounds(QRectF(100, 50, 40, 40));
    // The member has no kept archive of its own, so its change must reach the group, which is then
    // archived again with all its members.
    d.member->setBounds(QRectF(0, 150, 40, 40));
    d.autosaved();
    EXPECT_EQ(d.left->archived, 2);
    EXPECT_EQ(d.right->archived, 1);
    EXPECT_EQ(d.member->archived, 2) << "its group kept nothing for it";

    // A plain save does not take the kept archives, so even right, unchanged since the first
    // autosave, goes from 1 to 2.
    d.document->dictionaryForDocument();
    EXPECT_EQ(d.right->archived, 2) << "a save archives every graphic";
}

TEST(KeptGraphicArchive, ArchivesMadeAheadInStepsAreTheOnesTheAutosaveGivesBack)
{
    KeptGraphicArchiveTest::Diagram d;
    // Counts the calls that still had something to make. Six graphics take six calls that return
    // false, and the seventh returns true. The limit of 100 ends the loop if the work never
    // finishes.
    int steps = 0;
    // A deadline passed already: one graphic a call, resuming where the last one stopped.
    while (!d.document->keepGraphicArchives(QDeadlineTimer(0)) && steps < 100)
        ++steps;
    EXPECT_EQ(steps, 6) << "each graphic on the canvas, a group with its members, once";
    // The group's member also stands at 1: it was archived once, in the step that took its group.
    for (const KeptGraphicArchiveTest::CountedShape* shape : {d.custom, d.left, d.right, d.member, d.texted})
        EXPECT_EQ(shape->archived, 1);

    // The counts are checked before the comparison below, because the plain save there archives
    // every graphic again and would raise them.
    const QVariantMap autosaved = d.autosaved();
    for (const KeptGraphicArchiveTest::CountedShape* shape : {d.custom, d.left, d.right, d.member, d.texted})
        EXPECT_EQ(shape->archived, 1) << "the autosave gives back what was made ahead";
    EXPECT_EQ(KeptGraphicArchiveTest::canvasPart(autosaved), KeptGraphicArchiveTest::canvasPart(d.document->dictionaryForDocument()));
    // Holds even after the plain save above, which leaves the kept archives in place.
    EXPECT_TRUE(d.document->keepGraphicArchives(QDeadlineTimer(0))) << "nothing left to make";
}
