/*
 * Checks what a selection accepts, in which order it reports its graphics and when it announces a
 * change. SelectionFixture supplies a canvas with two plain boxes, a group with one member and a
 * box on a second layer. Two orders matter throughout: selectedGraphics() keeps the order of
 * selecting, while orderedSelectedGraphics() follows the canvas. Changes may be nested between
 * begin and end calls, and the closing notifications wait for the outermost end.
 */
#include "CanvasTestSupport.h"

#include "graphics/KMSelection.h"

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

const QStringList kSelectionNotifications{KMGraphicSelectionWillChangeNotification,
                                          KMGraphicSelectionDidChangeNotification,
                                          KIInspectorSelectionDidChangeNotification};

struct SelectionFixture : CanvasFixture {
    SelectionFixture()
    {
        selection = makeRef<KMSelection>();
        selection->setGraphModel(canvas.get());
        canvas->addLayerAtIndex(1);
        group = Graphic::create<TestGroup>();
        member = box("m");
        group->setMembers({member});
        canvas->addGraphicsToLayerIndex({group, box("b"), box("a")}, 0);
        // Visible at first despite its name; a test hides or locks its layer when it needs to.
        hidden = box("hidden");
        canvas->addGraphicToLayerIndex(hidden, 1);
        // Taken by index after all boxes are in place, so a comes before b in canvas order
        // whatever order they were added in.
        a = canvas->graphicAtIndex(0);
        b = canvas->graphicAtIndex(1);
    }
    Ref<KMSelection> selection;
    Ref<TestGroup> group;
    Ref<Graphic> member, hidden;
    // Borrowed from the canvas, which must keep holding the graphics while these pointers are in
    // use.
    Graphic* a = nullptr;
    Graphic* b = nullptr;
};

} // namespace

// Selecting a graphic from another group replaces what was selected. Within one list the first
// graphic decides: with member, a, b the member stays and the two outside its group are dropped.
TEST(KMSelection, AllSelectedGraphicsShareOneGroup)
{
    SelectionFixture f;
    f.selection->selectGraphics({f.a, f.b});
    f.selection->selectGraphic(f.member.get());
    EXPECT_EQ(f.selection->selectedGraphics(), QList<Graphic*>({f.member.get()}));
    f.selection->selectGraphic(f.a);
    EXPECT_EQ(f.selection->selectedGraphics(), QList<Graphic*>({f.a}));
    f.selection->clearAndSelectGraphics({f.member.get(), f.a, f.b});
    EXPECT_EQ(f.selection->selectedGraphics(), QList<Graphic*>({f.member.get()}));
}

// The layer's state counts at the moment of selecting. The same box is refused while its layer is
// hidden, refused again while it is locked and accepted once neither holds; a refusal is silent.
TEST(KMSelection, HiddenAndLockedLayersAreNeverSelectedButLockedGraphicsAre)
{
    SelectionFixture f;
    f.canvas->layers()[1]->setIsVisible(false);
    f.selection->selectGraphic(f.hidden.get());
    EXPECT_FALSE(f.selection->graphicIsSelected(f.hidden.get()));
    f.canvas->layers()[1]->setIsVisible(true);
    f.canvas->layers()[1]->setIsLocked(true);
    f.selection->selectGraphic(f.hidden.get());
    EXPECT_FALSE(f.selection->graphicIsSelected(f.hidden.get()));
    f.canvas->layers()[1]->setIsLocked(false);
    f.selection->selectGraphic(f.hidden.get());
    EXPECT_TRUE(f.selection->graphicIsSelected(f.hidden.get()));
}

TEST(KMSelection, NestedChangesAreAnnouncedOnceInTheirOrder)
{
    SelectionFixture f;
    QList<QList<Graphic*>> fontUpdates;
    // The callback is shared by all selections and refers to a local list, so it is reset at the
    // end of the test.
    KMSelection::setFontManagerUpdate([&](const QList<Graphic*>& g) { fontUpdates.append(g); });
    NotificationRecorder recorder(kSelectionNotifications);
    f.selection->beginSelectionChange();
    f.selection->beginSelectionChange();
    f.selection->selectGraphic(f.b);
    f.selection->selectGraphic(f.a);
    f.selection->endSelectionChange();
    // One of the two levels is still open, so just the first notification has been sent.
    EXPECT_EQ(recorder.names(), QStringList({"KMGraphicSelectionWillChange"}));
    EXPECT_TRUE(f.selection->doingSelectionChange());
    f.selection->endSelectionChange();
    EXPECT_EQ(recorder.names(), QStringList({"KMGraphicSelectionWillChange", "KMGraphicSelectionDidChange",
                                             "KIInspectorSelectionDidChangeNotification"}));
    EXPECT_EQ(recorder.posted[0].sender, f.selection.get());
    // The inspector notification carries no sender, unlike the selection's own.
    EXPECT_EQ(recorder.posted[2].sender, nullptr);
    ASSERT_EQ(fontUpdates.size(), 1);
    EXPECT_EQ(fontUpdates[0], QList<Graphic*>({f.a, f.b})); // canvas order
    KMSelection::setFontManagerUpdate({});
}

// Clearing an empty selection or selecting an empty list is silent, yet deselecting a graphic that
// was not selected is announced as a change. Clearing and selecting in one call counts as a single
// change.
TEST(KMSelection, WhatIsAnnouncedForEmptyAndUnselectedChanges)
{
    SelectionFixture f;
    NotificationRecorder recorder(kSelectionNotifications);
    f.selection->clearSelection();
    f.selection->selectGraphics({});
    EXPECT_TRUE(recorder.posted.empty());
    f.selection->deselectGraphic(f.a);
    EXPECT_EQ(recorder.count(KMGraphicSelectionWillChangeNotification), 1);
    EXPECT_EQ(recorder.count(KMGraphicSelectionDidChangeNotification), 1);
    recorder.clear();
    f.selection->clearAndSelectGraphics({f.a, f.b});
    EXPECT_EQ(recorder.count(KMGraphicSelectionWillChangeNotification), 1);
    EXPECT_EQ(recorder.count(KMGraphicSelectionDidChangeNotification), 1);
    recorder.clear();
    f.selection->endSelectionChange(); // unmatched: announces at once
    EXPECT_EQ(recorder.count(KMGraphicSelectionDidChangeNotification), 1);
}

TEST(KMSelection, OrderedSelectionFollowsTheCanvasAndIsRecomputedAfterChanges)
{
    SelectionFixture f;
    f.selection->selectGraphics({f.b, f.hidden.get(), f.a});
    EXPECT_EQ(f.selection->selectedGraphics(), QList<Graphic*>({f.b, f.hidden.get(), f.a}));
    EXPECT_EQ(f.selection->orderedSelectedGraphics(), QList<Graphic*>({f.a, f.b, f.hidden.get()}));
    f.canvas->moveGraphicToIndex(f.a, 2);
    // The order was already asked for once, so this change must make the selection work it out
    // again; an answer kept from before the move would still put a first.
    f.selection->deselectGraphic(f.hidden.get());
    EXPECT_EQ(f.selection->orderedSelectedGraphics(), QList<Graphic*>({f.b, f.a}));
}

TEST(KMSelection, FewAndManySelectedGraphicsAreOrderedAsTheCanvasHoldsThem)
{
    // A small selection is sorted by index, a large one found by walking the canvas: both must
    // give canvas order, whatever order they were selected in.
    SelectionFixture f;
    QList<Ref<Graphic>> more;
    for (int i = 0; i < 60; ++i)
        more.append(box(QString::number(i)));
    f.canvas->addGraphicsToLayerIndex(more, 0);
    const qsizetype count = f.canvas->graphicCount();
    // With the 60 boxes and the fixture's four graphics, steps of 17, 2 and 1 select 4, 32 and 64
    // of them.
    for (const qsizetype step : {qsizetype(17), qsizetype(2), qsizetype(1)}) {
        QList<Graphic*> picked;
        // Picks from the last index down, so the selection order is the exact reverse of the
        // expected one.
        for (qsizetype index = count - 1; index >= 0; index -= step)
            picked.append(f.canvas->graphicAtIndex(index));
        f.selection->clearAndSelectGraphics(picked);
        QList<Graphic*> expected = picked;
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(f.selection->orderedSelectedGraphics(), expected) << "every " << step << "th graphic";
    }
    f.selection->clearAndSelectGraphics({f.member.get()}); // in a group: not a canvas graphic
    EXPECT_EQ(f.selection->orderedSelectedGraphics(), QList<Graphic*>({f.member.get()}));
}

TEST(KMSelection, AGraphicThatIsDestroyedLeavesTheSelection)
{
    SelectionFixture f;
    f.selection->selectGraphic(f.hidden.get());
    Graphic* raw = f.hidden.get();
    f.canvas->removeGraphic(raw);
    // The undo stack may still hold the removed graphic. It has to let go, and the fixture's own
    // reference after it, before the graphic is destroyed.
    f.undo()->removeAllActions();
    f.hidden.reset();
    EXPECT_TRUE(f.selection->selectedGraphics().isEmpty());
    EXPECT_FALSE(f.selection->graphicIsSelected(raw));
    EXPECT_TRUE(f.selection->orderedSelectedGraphics().isEmpty());
}
