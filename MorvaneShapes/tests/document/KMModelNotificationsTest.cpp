/*
 * Checks which notifications a canvas posts when its graphics change, in what order and with what
 * user info. A batch runs from accumulateGraphicChanges to flushGraphicChanges: willChange and
 * didChange calls in between are gathered, and the flush posts an invalidation for the old area,
 * then the changes, then an invalidation for the new area. Recorders are created after the
 * preparation, since they should see only what the tested calls post. Further tests cover
 * structural changes, changes on a master, constraints deferred by a batch, and how long a batch
 * holds on to its graphics.
 */
#include "CanvasTestSupport.h"

#include "document/KMLayerClone.h"
#include "document/KMModelNotificationOrder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace CanvasTest;

namespace {

// Structural and model changes are listed too, so the exact comparisons of names below also prove
// that a plain change to a graphic posts neither.
const QStringList kCanvasNotifications{GraphicsInvalidationNotification, GraphicsDidChangeNotification,
                                       StructuralChangeNotification, ModelDidChangeNotification};

// Records the order in which the canvas asks graphics to apply their constraints.
class ConstrainedGraphic : public TestGroup {
public:
    explicit ConstrainedGraphic(QStringList* log, QString name) : m_log(log), m_name(std::move(name)) {}
    void applyConstraints() override { m_log->append(m_name); }

private:
    // Not owned. The graphics of a test share one list, which is what makes their relative order
    // visible.
    QStringList* m_log;
    QString m_name;
};

// The graphic is inserted before a test creates its recorder, so the notifications of the
// insertion are not counted.
struct BatchFixture : CanvasFixture {
    BatchFixture()
    {
        a = box("A");
        canvas->insertGraphic(a, 0, nullptr);
    }
    // A strong reference besides the canvas's own; the lifetime test must reset it before the
    // batch can be the last owner.
    Ref<Graphic> a;
};

} // namespace

TEST(KMModelNotifications, AGraphicChangedThreeTimesInABatchIsAnnouncedOncePlusOnce)
{
    BatchFixture f;
    NotificationRecorder recorder(kCanvasNotifications);
    f.canvas->accumulateGraphicChanges();
    // Has to be read before the first willChange, because the first notification of the flush is
    // compared with it.
    const QRectF before = f.a->drawingBounds();
    // The graphic moves by 100 three times and ends 300 to the right; the stops at 100 and 200
    // must not show up in any notification.
    for (int i = 0; i < 3; ++i) {
        f.a->willChange();
        f.a->setBounds(f.a->bounds().translated(100, 0));
        f.a->didChange(GraphicChangedAll);
    }
    // The area from before the change waits for the flush (or the end of the current event).
    EXPECT_TRUE(recorder.names().isEmpty());
    f.canvas->flushGraphicChanges();
    EXPECT_EQ(recorder.names(), QStringList({"GraphicsInvalidated", "GraphicsDidChange", "GraphicsInvalidated"}));
    // At the flush the first says only where the graphic stood: the last names it.
    EXPECT_EQ(graphicFromUserInfo(recorder.posted[0].userInfo), nullptr);
    EXPECT_FALSE(userInfoHasGraphics(recorder.posted[0].userInfo));
    EXPECT_EQ(recorder.posted[0].userInfo.value(DrawingBoundsNotificationKey).toRectF(), before);
    EXPECT_EQ(graphicsFromUserInfo(recorder.posted[1].userInfo), KMGraphicSet({f.a.get()}));
    EXPECT_EQ(graphicsListFromUserInfo(recorder.posted[2].userInfo), QList<Graphic*>({f.a.get()}));
    EXPECT_EQ(recorder.posted[2].userInfo.value(DrawingBoundsNotificationKey).toRectF(), f.a->drawingBounds());
    // The flush also ends the batch, so later changes are announced directly again.
    EXPECT_FALSE(f.canvas->isAccumlatingGraphicChanges());
}

TEST(KMModelNotifications, ManyGraphicsChangedInABatchAreAnnouncedInOneInvalidationBeforeTheirChangesAndOneAfter)
{
    BatchFixture f;
    Ref<Graphic> b = box("B", QRectF(300, 300, 20, 20));
    f.canvas->insertGraphic(b, 0, nullptr);
    // One invalidation has to cover both graphics, so the expected old area is the union of their
    // drawing bounds.
    const QRectF before = f.a->drawingBounds().united(b->drawingBounds());
    NotificationRecorder recorder({GraphicsInvalidationNotification});
    f.canvas->accumulateGraphicChanges();
    for (Graphic* g : {f.a.get(), b.get()}) {
        g->willChange();
        g->setBounds(g->bounds().translated(0, 500));
        g->didChange(GraphicChangedAll);
    }
    f.canvas->flushGraphicChanges();
    // Two invalidations for the whole batch, not two per graphic. This is an ASSERT because the
    // lines below index both entries.
    ASSERT_EQ(recorder.posted.size(), 2u);
    EXPECT_FALSE(userInfoHasGraphics(recorder.posted[0].userInfo));
    EXPECT_EQ(recorder.posted[0].userInfo.value(DrawingBoundsNotificationKey).toRectF(), before);
    // Named in the order they changed, as views walk them.
    EXPECT_EQ(graphicsListFromUserInfo(recorder.posted[1].userInfo), QList<Graphic*>({f.a.get(), b.get()}));
    EXPECT_EQ(graphicsFromUserInfo(recorder.posted[1].userInfo), KMGraphicSet({f.a.get(), b.get()}));
    EXPECT_EQ(recorder.posted[1].userInfo.value(DrawingBoundsNotificationKey).toRectF(),
              f.a->drawingBounds().united(b->drawingBounds()));

    // A batch left open past the current event announces what waits then.
    recorder.posted.clear();
    f.canvas->accumulateGraphicChanges();
    f.a->willChange();
    // Running the event loop delivers the waiting invalidation although the batch is still open.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.posted.size(), 1u);
    // Posted this way, the invalidation names its graphic, unlike the first one of a flush, which
    // carries bounds alone.
    EXPECT_EQ(graphicFromUserInfo(recorder.posted[0].userInfo), f.a.get());
    f.canvas->flushGraphicChanges();
}

TEST(KMModelNotifications, AnEmptyBatchPostsNothing)
{
    BatchFixture f;
    NotificationRecorder recorder;
    f.canvas->accumulateGraphicChanges();
    f.canvas->flushGraphicChanges();
    EXPECT_TRUE(recorder.posted.empty());
}

TEST(KMModelNotifications, OutsideABatchEachChangeIsAnnouncedUnlessBoundsAreBeingManipulated)
{
    BatchFixture f;
    NotificationRecorder recorder(kCanvasNotifications);
    f.a->willChange();
    f.a->didChange(GraphicChangedAll);
    // Without a batch both invalidations come before the change; in a batch the change stands
    // between them.
    EXPECT_EQ(recorder.names(), QStringList({"GraphicsInvalidated", "GraphicsInvalidated", "GraphicsDidChange"}));
    EXPECT_TRUE(recorder.posted[0].userInfo.contains(DrawingBoundsNotificationKey));
}

TEST(KMModelNotifications, AStructuralChangeIsAnnouncedOnceUntilCleared)
{
    BatchFixture f;
    NotificationRecorder recorder({StructuralChangeNotification});
    f.a->didChange(GraphicChangedStructure);
    // Further flags beside the structural one make no difference: the change is already marked as
    // announced, so the count stays at 1.
    f.a->didChange(GraphicChangedStructure | GraphicChangedAll);
    EXPECT_EQ(recorder.posted.size(), 1u);
    f.canvas->clearStructuralChange();
    f.a->didChange(GraphicChangedStructure);
    EXPECT_EQ(recorder.posted.size(), 2u);
    // This clears the mark just as clearStructuralChange does, so the next structural change would
    // be announceable if no undo were running.
    f.canvas->delayedStructuralChange();
    EXPECT_FALSE(f.canvas->structuralChangeOccurred());

    // While undoing, structural changes are not announced.
    f.undo()->registerUndoWithTarget(f.canvas.get(), [&] { f.a->didChange(GraphicChangedStructure); });
    // The registered action calls didChange while the manager is undoing. The mark was cleared
    // just before, so it is the undo alone that keeps the count at 2.
    f.undo()->undo();
    EXPECT_EQ(recorder.posted.size(), 2u);
}

TEST(KMModelNotifications, AGraphicWithNoDrawingAreaIsInvalidatedWithoutBounds)
{
    BatchFixture f;
    // A box of zero width and height has no area to redraw, yet its invalidation must still be
    // posted, just without the bounds key.
    Ref<Graphic> empty = box("E", QRectF(5, 5, 0, 0));
    f.canvas->insertGraphic(empty, 0, nullptr);
    NotificationRecorder recorder({GraphicsInvalidationNotification});
    f.canvas->invalidateGraphic(empty.get());
    f.canvas->invalidateGraphics({empty.get()});
    f.canvas->invalidateGraphic(nullptr);
    // Three calls but two notifications: the one with nullptr posts nothing.
    ASSERT_EQ(recorder.posted.size(), 2u);
    EXPECT_FALSE(recorder.posted[0].userInfo.contains(DrawingBoundsNotificationKey));
    EXPECT_FALSE(recorder.posted[1].userInfo.contains(DrawingBoundsNotificationKey));
}

TEST(KMModelNotifications, AMastersChangeIsAnnouncedOncePerDependentCanvas)
{
    BatchFixture f;
    // The master is shown by both the fixture's canvas and shared.other, so one change on it
    // concerns two canvases.
    const SharedMaster shared(f);
    const Ref<Graphic> onMaster = box("S");
    shared.master->addGraphicToLayerIndex(onMaster, 0);
    NotificationRecorder recorder({GraphicsDidChangeNotification});
    onMaster->willChange();
    onMaster->didChange(GraphicChangedAll);
    ASSERT_EQ(recorder.posted.size(), 2u);
    EXPECT_EQ(recorder.posted[0].sender, f.canvas.get());
    EXPECT_EQ(recorder.posted[1].sender, shared.other.get());
    // The dependent canvases are the senders; the master posts nothing in its own name.
    EXPECT_EQ(recorder.count(GraphicsDidChangeNotification, shared.master.get()), 0);
}

TEST(KMModelNotifications, ModelChangesNeedADocumentThatAllowsThem)
{
    BatchFixture f;
    // Belongs to no document, so its request below is dropped.
    Ref<KMModel> loose = makeRef<KMModel>();
    NotificationRecorder recorder({ModelDidChangeNotification});
    loose->postModelChangeNotification();
    f.document->disallowNotifications();
    f.canvas->postModelChangeNotification();
    EXPECT_TRUE(recorder.posted.empty());
    // Requests made while notifications were disallowed are not made up for: the count of 1 comes
    // from the call that follows.
    f.document->allowNotifications();
    f.canvas->postModelChangeNotification();
    EXPECT_EQ(recorder.posted.size(), 1u);
}

TEST(KMModelNotifications, DeferredConstraintsAreAppliedMembersFirst)
{
    BatchFixture f;
    QStringList log;
    Ref<ConstrainedGraphic> outer = Graphic::create<ConstrainedGraphic>(&log, "outer");
    Ref<ConstrainedGraphic> inner = Graphic::create<ConstrainedGraphic>(&log, "inner");
    Ref<ConstrainedGraphic> leaf = Graphic::create<ConstrainedGraphic>(&log, "leaf");
    // Nesting is outer > inner > leaf, so leaf is the deepest and must be handled first.
    inner->setMembers({leaf});
    outer->setMembers({inner});
    f.canvas->insertGraphic(outer, 0, nullptr);
    f.canvas->accumulateGraphicChanges();
    // The requests come in the order outer, leaf, inner. Neither that order nor its reverse gives
    // the expected one, so the log can only match if the flush sorts by depth.
    outer->needsApplyConstraints();
    leaf->needsApplyConstraints();
    inner->needsApplyConstraints();
    EXPECT_TRUE(log.isEmpty());
    f.canvas->flushGraphicChanges();
    EXPECT_EQ(log, QStringList({"leaf", "inner", "outer"}));
    leaf->needsApplyConstraints(); // outside a batch: at once
    EXPECT_EQ(log.last(), "leaf");
    // A result of -1 places the deeper graphic first, and swapping the arguments gives 1. Both
    // outer and the fixture's graphic lie directly on the canvas, so their depths tie at 0.
    EXPECT_EQ(KMModel::objectDepthReverseCompare(leaf.get(), outer.get()), -1);
    EXPECT_EQ(KMModel::objectDepthReverseCompare(outer.get(), leaf.get()), 1);
    EXPECT_EQ(KMModel::objectDepthReverseCompare(outer.get(), f.a.get()), 0);
}

TEST(KMModelNotifications, RemovalIsAnnouncedAsChangeThenRemoval)
{
    BatchFixture f;
    NotificationRecorder recorder({GraphicsInvalidationNotification, GraphicsDidChangeNotification,
                                   ModelRemovedGraphicNotification});
    f.canvas->removeGraphic(f.a.get());
    // Removal posts one invalidation rather than two, for there is no new area afterwards. The
    // removal comes last and still names the graphic.
    EXPECT_EQ(recorder.names(), QStringList({"GraphicsInvalidated", "GraphicsDidChange",
                                             "ModelRemovedGraphicNotification"}));
    EXPECT_EQ(graphicFromUserInfo(recorder.posted[2].userInfo), f.a.get());
}

TEST(KMModelNotifications, ABatchKeepsItsGraphicsAliveUntilItIsFlushed)
{
    BatchFixture f;
    f.canvas->accumulateGraphicChanges();
    KFWeakRef<Graphic> weak(f.a.get());
    // Enters the graphic in the open batch, which is what keeps it alive through the next three
    // lines.
    f.a->willChange();
    f.canvas->removeGraphic(f.a.get());
    // The undo action of the removal needs the graphic to put it back and would hold a reference
    // of its own.
    f.undo()->removeAllActions();
    f.a.reset();
    // Canvas, undo stack and fixture have all let go, so the batch is the remaining owner.
    ASSERT_NE(weak.get(), nullptr);
    NotificationRecorder recorder({GraphicsDidChangeNotification});
    f.canvas->flushGraphicChanges();
    ASSERT_EQ(recorder.posted.size(), 1u);
    // The flush announces the change first and then releases the graphic; with no other owner it
    // is destroyed.
    EXPECT_EQ(weak.get(), nullptr);
}
