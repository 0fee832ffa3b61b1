// The connections pane on rectangles and lines: patterns recognised only in their own order,
// Shift and Option adding and taking patterns (per side counts growing and shrinking), vertex
// and per-side magnets from the outline, the permission boxes changing only what differs; each
// choice is one undo step that restores the archive.
#include "PaneFixture.h"

#include "inspectors/KMPopUpButton.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/MagnetInspector.h"

#include "graphics/ConnectionMagnet.h"
#include "lines/LineGraphic.h"
#include "document/KMModelNotifications.h"

#include "Foundation/NotificationCenter.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>

namespace {

// Drives the magnet pop-up and the permission boxes of the pane as a user would and compares the
// resulting magnets, the tag shown and the undo step. Magnets are first put on the shapes
// directly, with the undo stack emptied afterwards, so that the next choice stands alone on it. A
// test then inspects graphics, takes the archive, acts, and hands that archive to expectOneStep,
// so the archive has to be taken after the set-up and before the action. MagnetInspector's static
// functions turn a tag into magnets and magnets back into a tag.
struct Fixture : PaneFixture<MagnetInspector> {
    explicit Fixture(int count = 1) : PaneFixture<MagnetInspector>(count, QStringLiteral("test.Magnets")) {}
    void setMagnets(int i, const QList<QPointF>& locations)
    {
        QList<Ref<ConnectionMagnet>> magnets;
        for (QPointF location : locations)
            magnets.append(makeRef<ConnectionMagnet>(location));
        shapes[i]->setMagnets(magnets);
        settle();
        // Cleared after settling, so that the set-up is not taken for a step by a later check of
        // the undo stack.
        undo()->removeAllActions();
    }
    // The result for the tag is dereferenced without a check, so the tag must be one that yields a
    // pattern for this graphic, such as 9, 10 or kEightMagnetsTag.
    void setTag(int i, int tag)
    {
        shapes[i]->setMagnets(*MagnetInspector::magnetsForGraphic(shapes[i].get(), tag));
        settle();
        undo()->removeAllActions();
    }
    QList<QPointF> magnets(int i) const
    {
        QList<QPointF> locations;
        for (const Ref<ConnectionMagnet>& magnet : shapes[i]->magnets())
            locations.append(magnet->magnetLocation());
        return locations;
    }
    // Worked out from the magnets on the shape, whereas shownTag reads what the pop-up displays.
    // The two can differ when several graphics are inspected.
    int tag(int i) const { return MagnetInspector::magnetTagForGraphic(shapes[i].get()); }
    // The user opens the pop-up and takes the item of the tag with the modifiers held.
    void choose(int tag, Qt::KeyboardModifiers modifiers = {})
    {
        KMPopUpButton* popUp = pane->magnetPopUpButton();
        popUp->showPopup();
        QAbstractItemView* list = popUp->view();
        // A tag is not a row number, so the row is looked up through the pane.
        list->setCurrentIndex(popUp->model()->index(pane->indexOfTag(tag), 0));
        QTest::keyPress(list, modifiers.testFlag(Qt::AltModifier) ? Qt::Key_Alt : Qt::Key_Shift, modifiers);
        QTest::keyClick(list, Qt::Key_Return, modifiers);
        // Return closes the list, so the release of the modifier goes to the button instead.
        QTest::keyRelease(popUp, modifiers.testFlag(Qt::AltModifier) ? Qt::Key_Alt : Qt::Key_Shift, {});
        settle();
    }
    int shownTag() const
    {
        const int index = pane->magnetPopUpButton()->currentIndex();
        // With no current item, as for mixed magnets, there is no item data to read, and -100 is
        // returned in its place.
        return index < 0 ? -100 : pane->magnetPopUpButton()->itemData(index).toInt();
    }
};

// Unit locations compare within the pane's recognition tolerance.
void expectLocations(const QList<QPointF>& actual, const QList<QPointF>& expected)
{
    // A failed assertion leaves only this helper, not the calling test. It keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 0.001) << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 0.001) << i;
    }
}

} // namespace

TEST(MagnetInspector, APatternIsRecognisedOnlyInItsOwnOrderAndOtherwiseTheCustomItemShows)
{
    Fixture f;
    f.setMagnets(0, {{1, 0}, {-1, 0}});
    f.inspectShapes();
    EXPECT_EQ(f.shownTag(), 2);
    EXPECT_FALSE(f.pane->isItemEnabled(MagnetInspector::kCustomTag));

    // The same two points as before, swapped: the set is equal but the order is not, so tag 2 no
    // longer matches.
    f.setMagnets(0, {{-1, 0}, {1, 0}});
    f.settle();
    EXPECT_EQ(f.shownTag(), MagnetInspector::kCustomTag);
    EXPECT_TRUE(f.pane->isItemEnabled(MagnetInspector::kCustomTag));
    // Within the tolerance the pattern still holds.
    f.setMagnets(0, {{1.005, 0}, {-1, 0.009}});
    f.settle();
    EXPECT_EQ(f.shownTag(), 2);
}

TEST(MagnetInspector, ShiftAddsAPatternInFrontAndOptionRemovesItsMagnets)
{
    Fixture f;
    EXPECT_EQ(f.shownTag(), MagnetInspector::kNoMagnetsTag);
    QByteArray before = f.archive();
    f.choose(3);
    expectLocations(f.magnets(0), {{0, 1}, {0, -1}, {1, 0}, {-1, 0}});
    EXPECT_EQ(f.shownTag(), 3);
    f.expectOneStep("Magnet Change", before);

    // The archive is taken again because the four magnets of pattern 3 are still in place after
    // expectOneStep, and the Shift choice builds on them.
    before = f.archive();
    f.choose(2, Qt::ShiftModifier);
    // Pattern 2 comes first and nothing is merged: (1, 0) and (-1, 0) appear twice, giving six
    // magnets.
    expectLocations(f.magnets(0), {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 0}, {-1, 0}});
    f.expectOneStep("Magnet Change", before);

    f.setTag(0, MagnetInspector::kEightMagnetsTag);
    f.inspectShapes();
    f.choose(1, Qt::AltModifier);
    // Pattern 1 takes (0, 1) and (0, -1) out of the eight; the other six keep their order.
    expectLocations(f.magnets(0), {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}, {1, 0}, {-1, 0}});
}

TEST(MagnetInspector, PerSideCountsGrowWithShiftAndShrinkWithOptionForEachGraphic)
{
    Fixture f(2);
    f.setTag(0, 10); // 2 per side
    f.inspect({f.shapes[0].get()});
    // Tags from 9 up stand for 1, 2, 3 and so on per side. Shift adds the chosen count to the
    // present one: 2 + 1 = 3 per side is tag 11, or 12 magnets on four sides. Option with 11 then
    // takes 3 from 3 and leaves none.
    f.choose(9, Qt::ShiftModifier);
    EXPECT_EQ(f.tag(0), 11);
    EXPECT_EQ(f.magnets(0).size(), 12);
    f.choose(11, Qt::AltModifier);
    EXPECT_TRUE(f.magnets(0).isEmpty());

    // Each graphic starts from its own count.
    f.setTag(0, 9);
    f.setTag(1, 10);
    f.inspectShapes();
    EXPECT_EQ(f.pane->magnetPopUpButton()->currentIndex(), -1);
    EXPECT_EQ(f.pane->magnetPopUpButton()->placeholderText(), QStringLiteral("Mixed magnets"));
    const QByteArray before = f.archive();
    // Shift with 2 per side turns 1 into 3 (tag 11) and 2 into 4 (tag 12), both within one undo
    // step.
    f.choose(10, Qt::ShiftModifier);
    EXPECT_EQ(f.tag(0), 11);
    EXPECT_EQ(f.tag(1), 12);
    f.expectOneStep("Magnet Change", before);
}

TEST(MagnetInspector, VertexAndPerSideMagnetsComeFromTheOutline)
{
    Fixture f;
    // The rectangle's outline: a move, three lines and a close.
    f.choose(MagnetInspector::kVertexTag);
    const QList<QPointF> vertices = f.magnets(0);
    // The move and the three lines give four points; the close adds no fifth.
    ASSERT_EQ(vertices.size(), 4);
    for (QPointF v : vertices) {
        EXPECT_NEAR(std::abs(v.x()), 0.5, 0.001);
        EXPECT_NEAR(std::abs(v.y()), 0.5, 0.001);
    }
    EXPECT_EQ(vertices.last(), MagnetInspector::endPointMagnetsForGraphic(f.shapes[0].get()).last()->magnetLocation());
    EXPECT_EQ(f.shownTag(), MagnetInspector::kVertexTag);

    // One per side lies at each side's middle, stored moved out to 4/3 from the centre.
    f.choose(9);
    const QList<QPointF> sides = f.magnets(0);
    ASSERT_EQ(sides.size(), 4);
    int outward = 0;
    for (QPointF s : sides)
        if (std::abs(std::abs(s.x()) - 4.0 / 3.0) < 0.001 && std::abs(s.y()) < 0.001)
            ++outward;
    EXPECT_EQ(outward, 2) << "(±1.3333, 0) for the left and right sides";
    // The stored locations lie outside the shape's unit box, yet the actual ones must fall on the
    // shape. Half a point of slack allows for rounding at the edge.
    for (const Ref<ConnectionMagnet>& magnet : f.shapes[0]->magnets())
        EXPECT_TRUE(f.shapes[0]->bounds().adjusted(-0.5, -0.5, 0.5, 0.5).contains(magnet->actualLocation()));
    EXPECT_EQ(f.shownTag(), 9);
}

TEST(MagnetInspector, TheBoxesAreEnabledByWhatIsSelectedAndChangeOnlyWhatDiffers)
{
    Fixture f(2);
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->addPoint(QPointF(0, 100));
    line->addPoint(QPointF(100, 100));
    f.canvas()->insertGraphic(line, 0, nullptr);
    f.inspect({line.get(), f.shapes[0].get()});
    for (QCheckBox* box : {f.pane->connectionsCheckbox(), f.pane->lineLineCheckbox(), f.pane->lineConnectCheckbox(), f.pane->labelConnectCheckbox()})
        EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(f.pane->groupConnectMatrix()->isEnabled());

    f.inspect({line.get()});
    EXPECT_FALSE(f.pane->connectionsCheckbox()->isEnabled());
    EXPECT_FALSE(f.pane->magnetPopUpButton()->isEnabled());

    // A click on the mixed box turns it on: only the shape that refused changes.
    f.shapes[1]->setAllowConnections(false);
    f.inspectShapes();
    QCheckBox* box = f.pane->connectionsCheckbox();
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    int changes = 0;
    // The address of the counter serves as the observer's identity, and the handler refers to the
    // counter, so it is removed below before the counter goes out of scope.
    NotificationCenter::defaultCenter().addObserver(&changes, GraphicsDidChangeNotification, f.canvas(), [&](const Notification&) { ++changes; });
    QByteArray before = f.archive();
    // The click is aimed near the left end, where the box itself is drawn, rather than at the
    // middle of the widget.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    f.settle();
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_TRUE(f.shapes[1]->allowConnections());
    EXPECT_EQ(changes, 1) << "one announcement for the batch";
    f.expectOneStep("Allow Connections", before);

    // Unchecked with one shape already refusing: the other one alone is set.
    f.shapes[1]->setAllowConnections(false);
    f.undo()->removeAllActions();
    before = f.archive();
    // Setting the state from code emits no clicked signal, so the action is called by hand.
    box->setCheckState(Qt::Unchecked);
    f.pane->connectionsCheckboxAction();
    EXPECT_FALSE(f.shapes[0]->allowConnections());
    f.expectOneStep("Disallow Connections", before);
    NotificationCenter::defaultCenter().removeObserver(&changes);

    // Nothing differs: no step.
    f.pane->connectionsCheckboxAction();
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(MagnetInspector, OnlyMagneticGraphicsAndLinesAreInspectedAndNeverTheCanvasBackground)
{
    Fixture f;
    Graphic* background = f.canvas()->backgroundGraphic();
    f.inspect({background});
    EXPECT_TRUE(f.pane->selectedGraphics().isEmpty());
    EXPECT_FALSE(f.pane->connectionsCheckbox()->isEnabled());
    EXPECT_FALSE(f.pane->magnetPopUpButton()->isEnabled());
}
