// The canvas view's structure commands as the menus send them: grouping and ungrouping with the
// selection following, locking (locked graphics survive Delete and stay selected), deletions
// batched into one change announcement above two graphics, the two-state toolbar items, and the
// multiple-selection frame taking a rotation all the graphics share.
#include "CanvasViewTestSupport.h"

#include "graphics/Connection.h"

#include "document/KMModelNotifications.h"
#include "graphics/Group.h"

#include "AppKit/ToolbarItem.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <QAction>
#include <QApplication>

#include <limits>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Three 40-point squares in a row at x 20, 80 and 140, with an empty undo history. Undo steps and
// names seen in a test therefore come from its own commands.
struct StructureViewFixture : ViewFixture {
    StructureViewFixture()
    {
        for (int k = 0; k < 3; ++k)
            shapes.append(add(rectangle(QRectF(20 + 60 * k, 20, 40, 40))));
        // Pending events run before the history is cleared, so nothing they register stays behind
        // as a step.
        QApplication::processEvents();
        document->undoManager()->removeAllActions();
    }
    // Commands go in by selector name, colon included, as a menu sends them. The smart toolbar
    // commands also need the button as sender.
    bool send(const char* action, QObject* sender = nullptr) { return view->performAction(QString::fromLatin1(action), sender); }
    QString undoName() const { return document->undoManager()->undoActionName(); }
    QList<Graphic*> selected() const { return view->selectedGraphics(); }

    QList<Graphic*> shapes;
};

} // namespace

// Grouping and ungrouping run as commands with the event loop turning between them, and two undos
// then take them back one at a time. Each command must announce a single selection change however
// many graphics it swaps.
TEST(GraphicViewStructureTest, GroupAndUngroupCarryTheSelectionAndUndoAsOneStepEach)
{
    StructureViewFixture f;
    f.selection()->selectGraphics(f.shapes);
    // Validation answers 1 for a command that can run and 0 for one that cannot; three loose
    // shapes can be grouped but not ungrouped.
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("group:")), 1);
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("ungroup:")), 0);
    int changes = 0;
    // A failing assertion inside the lambda leaves only the lambda, so the size check further down
    // is what stops the test before `first()` is called on an empty list.
    changes = countPosts(KMGraphicSelectionDidChangeNotification, f.selection(), [&] { ASSERT_TRUE(f.send("group:")); });
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(f.selected().size(), 1);
    auto* group = dynamic_cast<Group*>(f.selected().first());
    ASSERT_TRUE(group);
    // The count covers top-level graphics, so the three members show up as one group.
    EXPECT_EQ(f.canvas->graphicCount(), 1);
    EXPECT_EQ(f.undoName(), QStringLiteral("Group"));
    QApplication::processEvents();

    changes = countPosts(KMGraphicSelectionDidChangeNotification, f.selection(), [&] { f.send("ungroup:"); });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.canvas->graphicCount(), 3);
    // The last member (the back-most shape, added first) is selected first.
    EXPECT_EQ(f.selected(), f.shapes);
    EXPECT_EQ(f.undoName(), QStringLiteral("Ungroup"));
    QApplication::processEvents();

    f.document->undoManager()->undo();
    EXPECT_EQ(f.canvas->graphicCount(), 1);
    f.document->undoManager()->undo();
    EXPECT_EQ(f.canvas->graphicCount(), 3);
    // The shapes must be loose again, not just counted at the top level while still pointing at
    // the dissolved group.
    for (Graphic* shape : f.shapes)
        EXPECT_EQ(shape->group(), nullptr);
}

// Covers both ways to ungroup: two selected groups dissolve in one command and leave their four
// members selected, while a group that is merely the target stays whole.
TEST(GraphicViewStructureTest, UngroupingTwoGroupsSelectsBothMemberSetsAndAnUnselectedTargetStaysWhole)
{
    StructureViewFixture f;
    ShapedGraphic* fourth = f.add(rectangle(QRectF(20, 100, 40, 40)));
    const Ref<Group> left = Group::groupGraphics({f.shapes[0], f.shapes[1]});
    const Ref<Group> right = Group::groupGraphics({f.shapes[2], fourth});
    f.selection()->selectGraphics({left.get(), right.get()});
    f.send("ungroup:");
    EXPECT_EQ(f.selected().size(), 4);
    EXPECT_EQ(f.canvas->graphicCount(), 4);
    QApplication::processEvents();

    // A context click on a group that is not selected: nothing dissolves, the step is named.
    const Ref<Group> again = Group::groupGraphics({f.shapes[0], f.shapes[1]});
    f.selection()->clearSelection();
    f.view->setTargetGraphic(again.get());
    // Sets a name that differs from the expected one, so the check for "Ungroup" below proves that
    // the command named the step.
    f.document->undoManager()->setActionName(QStringLiteral("Group"));
    f.send("ungroupTarget:");
    EXPECT_NE(f.canvas->indexOfGraphic(again.get()), NSNotFound);
    EXPECT_EQ(f.shapes[0]->group(), again.get());
    EXPECT_EQ(f.undoName(), QStringLiteral("Ungroup"));
}

TEST(GraphicViewStructureTest, ALoneGraphicIsNotMadeIntoAGroupOfOne)
{
    StructureViewFixture f;
    // The canvas now holds two top-level graphics, this group and the third shape, and that count
    // must not change below.
    const Ref<Group> group = Group::groupGraphics({f.shapes[0], f.shapes[1]});
    QApplication::processEvents();
    // Whether a member inside its group or a graphic at the top level.
    for (Graphic* alone : {f.shapes[0], f.shapes[2]}) {
        f.selection()->clearAndSelectGraphic(alone);
        EXPECT_EQ(f.view->validateSelector(QStringLiteral("group:")), 0);
        // Sent although validation says no: the command itself has to refuse a single graphic.
        f.send("group:");
        EXPECT_EQ(alone->group(), alone == f.shapes[0] ? group.get() : nullptr);
        EXPECT_EQ(group->graphics().size(), 2);
        EXPECT_EQ(f.canvas->graphicCount(), 2);
    }
}

// Two shapes are locked and one is unlocked again as the target, which leaves a mixed selection
// for Delete. Just the unlocked one may go, and the locked one stays selected.
TEST(GraphicViewStructureTest, LockedGraphicsSurviveDeleteAndStaySelected)
{
    StructureViewFixture f;
    f.selection()->selectGraphics({f.shapes[0], f.shapes[1]});
    f.send("lock:");
    EXPECT_TRUE(f.shapes[0]->isLocked());
    EXPECT_EQ(f.undoName(), QStringLiteral("Lock"));
    // With everything selected locked, Lock has nothing left to do and Unlock becomes available.
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("lock:")), 0);
    EXPECT_EQ(f.view->validateSelector(QStringLiteral("unlock:")), 1);
    EXPECT_TRUE(f.view->groupableSelectedGraphics().isEmpty()) << "locked graphics leave the groupable cache";
    QApplication::processEvents();

    f.send("unlockTarget:"); // no target: nothing
    EXPECT_TRUE(f.shapes[0]->isLocked());
    // The target command reaches this shape alone; the other selected shape stays locked for the
    // deletion below.
    f.view->setTargetGraphic(f.shapes[0]);
    f.send("unlockTarget:");
    EXPECT_FALSE(f.shapes[0]->isLocked());
    QApplication::processEvents();

    f.send("delete:");
    EXPECT_EQ(f.canvas->indexOfGraphic(f.shapes[0]), NSNotFound);
    EXPECT_NE(f.canvas->indexOfGraphic(f.shapes[1]), NSNotFound);
    EXPECT_EQ(f.selected(), QList<Graphic*>{f.shapes[1]});
    EXPECT_EQ(f.undoName(), QStringLiteral("Delete"));
    QApplication::processEvents();
    // Everything selected is locked: nothing is deleted and the step keeps its name.
    f.send("delete:");
    // The two left are the locked shape and the third one, which was not selected.
    EXPECT_EQ(f.canvas->graphicCount(), 2);
    EXPECT_EQ(f.undoName(), QStringLiteral("Delete"));
}

// Two deletions are announced separately and three as one batch. The lines tell them apart, since
// deleting a shape changes the line attached to it.
TEST(GraphicViewStructureTest, DeletingMoreThanTwoGraphicsIsAnnouncedAsOneChange)
{
    for (const int count : {2, 3}) {
        StructureViewFixture f;
        // A line hanging on every shape: deleting a shape changes its line.
        QSet<Graphic*> lines;
        for (Graphic* shape : f.shapes) {
            LineGraphic* l = f.add(line(shape->center() + QPointF(0, 100), shape->center()));
            l->setHead(shape->newConnectionAtPoint(shape->bounds().center(), 0));
            // Collects as many lines as shapes will be deleted, in the same order, so the set
            // holds exactly the lines those deletions affect.
            if (lines.size() < count)
                lines.insert(l);
        }
        QApplication::processEvents();
        f.selection()->selectGraphics(f.shapes.mid(0, count));
        // The most lines any one announcement of changed graphics names.
        qsizetype most = 0;
        // The address of `most` serves as the observer's key and is used again to remove it, which
        // must happen before the variable goes out of scope.
        NotificationCenter::defaultCenter().addObserver(&most, GraphicsDidChangeNotification, f.canvas.get(), [&](const Notification& n) {
            KMGraphicSet named = graphicsFromUserInfo(n.userInfo);
            // An announcement can name a set of graphics or a single one, so both forms are
            // gathered before counting.
            if (Graphic* one = graphicFromUserInfo(n.userInfo))
                named.insert(one);
            // Leaves just the watched lines, so the deleted shapes themselves do not raise the
            // count.
            most = std::max(most, named.intersect(lines).size());
        });
        f.send("delete:");
        NotificationCenter::defaultCenter().removeObserver(&most);
        // With three deleted, one announcement names all three lines. With two, no announcement
        // names more than one.
        EXPECT_EQ(most, count == 3 ? 3 : 1) << count << " deleted";
    }
}

// Validation writes an image and a label into the toolbar item, and the command then does what the
// item shows. The order matters: validate or set the image first, send afterwards.
TEST(GraphicViewStructureTest, SmartItemsRunWhatTheirValidationShows)
{
    StructureViewFixture f;
    QAction button;
    ToolbarItem item(&button);
    f.shapes[0]->setIsLocked(true);
    f.selection()->selectGraphics(f.shapes);
    // A locked graphic among the selection: the lock button shows "Unlocked" and unlocks.
    item.setAction(QStringLiteral("smartLock:"));
    EXPECT_TRUE(f.view->validateToolbarItem(item));
    EXPECT_EQ(item.imageName(), QStringLiteral("Unlocked"));
    EXPECT_EQ(item.label(), QStringLiteral("Unlock"));
    // Showing "Locked", it locks every selected graphic, the locked one included.
    item.setImage(QStringLiteral("Locked"), {});
    f.send("smartLock:", &button);
    for (Graphic* shape : f.shapes)
        EXPECT_TRUE(shape->isLocked());
    EXPECT_EQ(f.undoName(), QStringLiteral("Lock"));
    QApplication::processEvents();

    // Unlocked again because locked graphics cannot be grouped.
    for (Graphic* shape : f.shapes)
        shape->setIsLocked(false);
    item.setAction(QStringLiteral("smartGroup:"));
    EXPECT_TRUE(f.view->validateToolbarItem(item));
    EXPECT_EQ(item.imageName(), QStringLiteral("Group"));
    f.send("smartGroup:", &button);
    // `value(0)` gives null for an empty selection, so a failed grouping shows up as a failed
    // check.
    EXPECT_TRUE(dynamic_cast<Group*>(f.selected().value(0)));
    EXPECT_TRUE(f.view->validateToolbarItem(item));
    EXPECT_EQ(item.imageName(), QStringLiteral("Ungroup"));
    f.send("smartGroup:", &button);
    EXPECT_EQ(f.selected().size(), 3);
}

TEST(GraphicViewStructureTest, SelectionFrameTakesARotationOnlyWhenAllShareIt)
{
    struct Case {
        float second;
        float expected;
    };
    // Equal rotations carry over to the frame, while 30 against 45 gives 0. NaN compares unequal
    // to everything, itself included, so it must count as not shared and must not end up in the
    // frame.
    for (const Case& c : {Case{30, 30}, Case{45, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        StructureViewFixture f;
        f.shapes[0]->setRotationValueButDoNotRotate(30);
        f.shapes[1]->setRotationValueButDoNotRotate(c.second);
        f.selection()->selectGraphics({f.shapes[0], f.shapes[1]});
        // Makes sure both shapes count for the frame; otherwise a rotation of 30 could come from
        // the first one alone.
        EXPECT_EQ(f.view->groupableSelectedGraphics().size(), 2);
        EXPECT_EQ(f.view->virtualGroup()->rotation(), c.expected) << c.second;
    }
}
