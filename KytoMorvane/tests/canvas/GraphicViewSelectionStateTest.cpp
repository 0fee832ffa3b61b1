// The state the canvas view keeps around the selection: layer fallback for new graphics, the
// throbbing target, knob selection, open groups, the paste cascade, and graphics that leave the
// canvas leaving the selection.
#include "CanvasViewTestSupport.h"

#include "document/GridInfo.h"
#include "graphics/Group.h"
#include "document/KMLayerClone.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QRegion>

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasViewTest;

// Four ways of closing the layers each get a fixture of their own, then the view is asked for a
// layer that can take a new graphic. An open layer is reused, an ordinary canvas without one gets
// a new layer, and a master canvas has its active layer opened instead. In all four the lock sits
// on the active layer, so the view cannot simply return it as it stands.
TEST(GraphicViewSelectionStateTest, LayerFallbackForNewGraphics)
{
    // ActiveSharedClone: the active layer is a locked shared layer shown through a clone and
    // every own layer is closed; the clone has no place among the own layers, so the new layer
    // goes to the front (index 0).
    enum Setup { ActiveLocked, AllClosedOrdinary, AllClosedMaster, ActiveSharedClone };
    for (Setup setup : {ActiveLocked, AllClosedOrdinary, AllClosedMaster, ActiveSharedClone}) {
        ViewFixture f;
        KMModel* canvas = f.canvas.get();
        Ref<KMModel> master;
        // The master case points the view and `canvas` at the master, so the steps below work on
        // whichever canvas the view shows. `master` is declared outside this block to hold its
        // reference until the iteration ends.
        if (setup == AllClosedMaster) {
            master = f.document->addMasterModel();
            f.view->setGraphModel(master.get());
            canvas = master.get();
        }
        KMLayer* first = canvas->layers().first().get();
        // The new layer goes to index 1, behind `first` at index 0. It becomes the active layer
        // and is locked in every setup; `first` stays open only for ActiveLocked.
        const Ref<KMLayer> second = canvas->addLayerAtIndex(1);
        f.view->setActiveLayer(second.get());
        second->setIsLocked(true);
        if (setup != ActiveLocked)
            first->setIsVisible(false);
        Ref<KMModel> shared;
        // The locked clone replaces `second` as the active layer. By now `first` is hidden and
        // `second` locked, so no own layer can take the graphic either.
        if (setup == ActiveSharedClone) {
            shared = f.document->addMasterModel();
            KMLayerClone* clone = canvas->addMasterModel(shared.get());
            ASSERT_NE(clone, nullptr);
            clone->setIsLocked(true);
            f.view->setActiveLayer(clone);
        }
        // Counted after the clone is in place, so that a difference of one below can come only
        // from the fallback itself.
        const qsizetype layersBefore = canvas->layers().size();

        KMLayer* chosen = nullptr;
        // The request runs inside the counter, which gives both the chosen layer and how often a
        // change of the active layer was announced while choosing it.
        const int announced = countPosts(GraphicViewActiveLayerDidChangeNotification, f.view,
                                         [&] { chosen = f.view->layerToAddGraphics(); });
        switch (setup) {
        case ActiveLocked:
            EXPECT_EQ(chosen, first);
            EXPECT_EQ(f.view->activeLayer(), first);
            EXPECT_EQ(announced, 1);
            break;
        case ActiveSharedClone:
            EXPECT_EQ(canvas->layers().size(), layersBefore + 1);
            EXPECT_EQ(canvas->layers().first().get(), chosen);
            EXPECT_EQ(f.view->activeLayer(), chosen);
            break;
        // The new layer takes index 1, the place the locked active layer had, so it lands directly
        // in front of that layer and behind `first`.
        case AllClosedOrdinary:
            EXPECT_EQ(canvas->layers().size(), layersBefore + 1);
            EXPECT_EQ(canvas->layers().at(1).get(), chosen);
            EXPECT_EQ(f.view->activeLayer(), chosen);
            break;
        // On a master canvas the layer count must stay the same: the active layer is unlocked and
        // handed back, although `first` is still hidden.
        case AllClosedMaster:
            EXPECT_EQ(chosen, second.get());
            EXPECT_TRUE(second->isVisible());
            EXPECT_FALSE(second->isLocked());
            EXPECT_EQ(canvas->layers().size(), layersBefore);
            break;
        }
        // The view returns to the fixture's own canvas before `shared` and `master` drop their
        // references. Both are declared after `f`, so they go before the view does.
        f.view->setGraphModel(f.canvas.get());
    }
}

// The target's phase is stepped by hand and compared with the whole sequence, including the point
// where it wraps. Setting the same target again must not restart it, and setting none must stop
// it.
TEST(GraphicViewSelectionStateTest, TargetThrobsInItsSequenceAndOneTimerRuns)
{
    ViewFixture f;
    ShapedGraphic* shape = f.add(rectangle(QRectF(10, 10, 50, 50)));
    f.view->setTargetGraphic(shape, 0, 1);
    EXPECT_TRUE(f.view->isThrobbing());
    // The starting phase is read before the first step, so ten steps give eleven values.
    QList<float> phases{f.view->targetHighlightThrob()};
    for (int i = 0; i < 10; ++i) {
        f.view->throbTargetGraphic();
        phases.append(f.view->targetHighlightThrob());
    }
    // The phase climbs by 0.2 to 1.8 and then goes on at 0.4, so 0.2 appears only at the start.
    // The sums are floats, hence the tolerance in the comparison.
    const QList<float> expected{0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 0.4f, 0.6f};
    ASSERT_EQ(phases.size(), expected.size());
    for (qsizetype i = 0; i < phases.size(); ++i)
        EXPECT_NEAR(phases[i], expected[i], 1e-4) << i;
    f.view->throbTargetGraphic(); // 0.8
    f.view->throbTargetGraphic(); // 1.0
    f.view->throbTargetGraphic(); // 1.2
    // The list ended at 0.6, and three more steps bring the phase to 1.2. The highlight value has
    // turned back by then: 2 − 1.2 = 0.8.
    EXPECT_NEAR(f.view->highlightThrob(), 0.8, 1e-4);

    // The phase is 1.2 here, well away from the starting 0.2, so a restart could not go unnoticed.
    const float before = f.view->targetHighlightThrob();
    f.view->setTargetGraphic(shape, 0, 1); // the same: nothing restarts
    EXPECT_FLOAT_EQ(f.view->targetHighlightThrob(), before);
    f.view->setTargetGraphic(nullptr);
    EXPECT_FALSE(f.view->isThrobbing());
}

// Knobs are added out of order and with a repeat, then the selection changes under them. The list
// must stay sorted and free of duplicates, and must not outlive the selection it belonged to.
TEST(GraphicViewSelectionStateTest, KnobSelectionStaysSortedAndAnnouncesEachAddition)
{
    ViewFixture f;
    ShapedGraphic* a = f.add(rectangle(QRectF(10, 10, 50, 50)));
    ShapedGraphic* b = f.add(rectangle(QRectF(100, 10, 50, 50)));
    f.selection()->selectGraphic(a);
    // Three calls make two announcements: 5 and 2 are new, while the second 5 is already in the
    // list and changes nothing.
    const int posts = countPosts(KMGraphicSelectionDidChangeNotification, f.selection(), [&] {
        f.view->addSelectedKnob(5);
        f.view->addSelectedKnob(2);
        f.view->addSelectedKnob(5);
    });
    EXPECT_EQ(f.view->selectedKnobs(), (QList<int>{2, 5}));
    EXPECT_EQ(posts, 2);
    EXPECT_TRUE(f.view->shouldGraphicHighlightKnob(a, 5));
    f.selection()->selectGraphic(b);
    EXPECT_TRUE(f.view->selectedKnobs().isEmpty()); // a selection change clears them
    // Knob 5 is chosen again after the change, so the two checks below do not pass merely because
    // the list is empty.
    f.view->addSelectedKnob(5);
    EXPECT_FALSE(f.view->shouldGraphicHighlightKnob(a, 5));
    EXPECT_FALSE(f.view->shouldGraphicHighlightKnob(b, 5));
}

// Selecting a graphic two groups deep opens both groups around it. The list of open groups runs
// from the innermost outwards, and closing them clears the selection as well.
TEST(GraphicViewSelectionStateTest, SelectingInsideNestedGroupsOpensThemAll)
{
    ViewFixture f;
    ShapedGraphic* a = f.add(rectangle(QRectF(10, 10, 50, 50)));
    ShapedGraphic* b = f.add(rectangle(QRectF(100, 10, 50, 50)));
    ShapedGraphic* c = f.add(rectangle(QRectF(200, 10, 50, 50)));
    const Ref<Group> inner = Group::groupGraphics({a, b});
    // `inner` has to exist first because it becomes a member of `outer`, next to `c`.
    const Ref<Group> outer = Group::groupGraphics({inner.get(), c});
    ASSERT_TRUE(inner && outer);
    f.selection()->selectGraphic(a);
    EXPECT_EQ(f.view->innermostOpenGroup(), inner.get());
    EXPECT_EQ(f.view->openGroups(), (QList<Group*>{inner.get(), outer.get()}));
    f.view->clearSelectionAndCloseAllOpenGroups(true);
    EXPECT_EQ(f.view->innermostOpenGroup(), nullptr);
    EXPECT_EQ(f.selection()->count(), 0);
}

// The offset starts at 9 points both ways and becomes the grid spacing, 12. It is read again only
// after a selection change, so the test does not say what a new spacing does by itself.
TEST(GraphicViewSelectionStateTest, PasteCascadeFollowsTheGridAfterASelectionChange)
{
    ViewFixture f;
    ShapedGraphic* a = f.add(rectangle(QRectF(10, 10, 50, 50)));
    EXPECT_EQ(f.view->pasteCascadeDelta(), QPointF(9, 9));
    f.canvas->gridInfo()->setGridSpacing(12);
    f.selection()->selectGraphic(a);
    EXPECT_EQ(f.view->pasteCascadeDelta(), QPointF(12, 12));
}

// A graphic that leaves the canvas leaves the selection even while something (the undo history,
// another canvas) keeps it alive; the other selected graphic stays.
TEST(GraphicViewSelectionStateTest, AGraphicThatLeavesTheCanvasLeavesTheSelection)
{
    const struct {
        const char* what;
        std::function<void(ViewFixture&, Graphic*)> leave;
        bool alone = false; // only the leaving graphic is selected (a cut takes the whole selection)
    } cases[] = {
        {"removed", [](ViewFixture& f, Graphic* g) { f.canvas->removeGraphic(g); }},
        {"deleted", [](ViewFixture&, Graphic* g) { g->deleteGraphic(); }},
        {"deleted in a batch",
         [](ViewFixture& f, Graphic* g) {
             f.canvas->accumulateGraphicChanges();
             g->deleteGraphic();
             f.canvas->flushGraphicChanges();
         }},
        {"cut",
         [](ViewFixture& f, Graphic*) {
             // Cut works on the selection and ignores the graphic it is handed, which is why this
             // case selects the leaving graphic alone.
             f.view->cut();
             QGuiApplication::clipboard()->clear(); // no other test finds the cut graphic there
         },
         true},
        {"moved to another canvas in a batch",
         [](ViewFixture& f, Graphic* g) {
             // When the batch is flushed the graphic already lies on another canvas. Being on some
             // canvas must not be enough to keep it selected in this view.
             const Ref<KMModel> other = f.document->addModel();
             // Holds the graphic between its removal from one canvas and its addition to the
             // other.
             const Ref<Graphic> moving(g);
             f.canvas->accumulateGraphicChanges();
             f.canvas->removeGraphic(g);
             other->addGraphicToFirstVisibleUnlockedLayer(moving);
             f.canvas->flushGraphicChanges();
         }},
        {"its creation undone", [](ViewFixture& f, Graphic*) { f.document->undoManager()->undo(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ViewFixture f;
        UndoManager* undo = f.document->undoManager();
        ShapedGraphic* stays = f.add(rectangle(QRectF(100, 10, 50, 50)));
        // The history is emptied after `stays` is added, and the next addition gets an undo group
        // of its own. The undo case therefore takes back `leaving` and nothing else.
        undo->removeAllActions();
        undo->beginUndoGrouping();
        ShapedGraphic* leaving = f.add(rectangle(QRectF(10, 10, 50, 50)));
        undo->endUndoGrouping();
        // This reference keeps the pointer valid for the checks after the graphic has left, and
        // rules out that it left the selection merely by being destroyed.
        const Ref<Graphic> keptAlive(leaving);
        if (c.alone)
            f.selection()->selectGraphic(leaving);
        else
            f.selection()->selectGraphics({leaving, stays});
        c.leave(f, leaving);
        EXPECT_FALSE(f.selection()->graphicIsSelected(leaving));
        // With `alone` set, `stays` was not selected to begin with, so it must still be
        // unselected; otherwise it must have kept its place.
        EXPECT_EQ(f.selection()->graphicIsSelected(stays), !c.alone);
    }
}

// The highlights and the multiple-selection frame a selection change leaves are painted over, and
// those it shows are painted, the gap between two selected graphics under the frame included.
TEST(GraphicViewSelectionStateTest, ASelectionChangePaintsTheHighlightsAndFrameItLeavesAndShows)
{
    ViewFixture f(QSize(640, 520));
    Graphic* a = f.add(rectangle(QRectF(20, 20, 40, 30)));
    Graphic* b = f.add(rectangle(QRectF(300, 200, 40, 30)));
    Graphic* c = f.add(rectangle(QRectF(150, 380, 40, 30)));
    // Paints still pending from adding the shapes run before the recording starts, so they cannot
    // be taken for paints of the selection change.
    QCoreApplication::processEvents();
    PaintedRegion region(f.view);
    // True while some part of the area has not been painted, so the checks below expect false
    // where a repaint is due.
    const auto uncovered = [&](const QRectF& area) { return region.leaves(area); };

    f.selection()->clearAndSelectGraphics({a, b});
    QCoreApplication::processEvents();
    // The shapes span 20..340 by 20..230, which is the rectangle checked next. The frame is kept
    // in a variable because the next selection change replaces it.
    const QRectF frame = f.view->virtualGroup()->frame();
    ASSERT_TRUE(frame.contains(QRectF(20, 20, 320, 210)));
    for (const QRectF& shown : {a->drawingBounds(), b->drawingBounds(), frame})
        EXPECT_FALSE(uncovered(shown)) << "not painted where the selection now shows";
    // `c` begins at y 380, far below the frame, so this fails if the change simply repaints the
    // whole view.
    EXPECT_TRUE(uncovered(c->drawingBounds())) << "painted where nothing changed";

    region.painted = {};
    f.selection()->clearAndSelectGraphics({c});
    QCoreApplication::processEvents();
    for (const QRectF& left : {frame, c->drawingBounds()})
        EXPECT_FALSE(uncovered(left)) << "not painted where the selection showed or now shows";
}

// A frame turned with its graphics reaches beyond their drawing bounds: the selection change
// still paints all of it, and over it again when the selection leaves.
TEST(GraphicViewSelectionStateTest, ATurnedSelectionPaintsTheTurnedFrameItShowsAndLeaves)
{
    ViewFixture f(QSize(640, 520));
    Graphic* a = f.add(rectangle(QRectF(40, 40, 120, 20)));
    Graphic* b = f.add(rectangle(QRectF(300, 300, 120, 20)));
    for (Graphic* g : {a, b})
        g->setRotation(30);
    QCoreApplication::processEvents();
    PaintedRegion region(f.view);
    // Declared outside the loop because the second pass selects nothing and needs the frame
    // recorded in the first.
    QRectF frame;
    for (const bool selected : {true, false}) {
        region.painted = {};
        f.selection()->clearAndSelectGraphics(selected ? QList<Graphic*>{a, b} : QList<Graphic*>{});
        QCoreApplication::processEvents();
        if (selected)
            frame = f.view->virtualGroup()->frame();
        // Guards the test itself: if the drawing bounds already held the frame, painting those
        // bounds would be enough and the check below would prove nothing.
        ASSERT_FALSE(KMModel::drawingBoundsForGraphics({a, b}).contains(frame)) << "the frame reaches no further";
        EXPECT_FALSE(region.leaves(frame)) << selected;
    }
}

// Select All on many graphics builds no list of the groupable ones in its event: the frame's
// first drawing builds it, once.
TEST(GraphicViewSelectionStateTest, TheGroupableListIsBuiltWhenTheFrameIsFirstDrawn)
{
    ViewFixture f(QSize(640, 520));
    QList<Graphic*> all;
    // Two rows of ten squares: the last column ends at 20 + 30 × 9 + 20 = 310 and the second row
    // at 20 + 40 + 20 = 80. That gives the 290 by 60 frame expected at the end.
    for (int i = 0; i < 20; ++i)
        all.append(f.add(rectangle(QRectF(20 + 30 * (i % 10), 20 + 40 * (i / 10), 20, 20))));
    QCoreApplication::processEvents();
    const quint64 before = f.view->groupableListBuilds();
    f.selection()->clearAndSelectGraphics(all);
    // Checked before events run, so a list built while the selection changes would be caught here.
    EXPECT_EQ(f.view->groupableListBuilds(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view->groupableListBuilds(), before + 1);
    // Asks for another drawing without touching the selection, so the list built for the first one
    // must still serve.
    f.view->setNeedsDisplay();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view->groupableListBuilds(), before + 1) << "built again for a frame drawn again";
    EXPECT_EQ(f.view->virtualGroup()->frame(), QRectF(20, 20, 290, 60));
}
