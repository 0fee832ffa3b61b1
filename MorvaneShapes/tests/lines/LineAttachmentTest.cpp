#include "LineTestSupport.h"

#include "geometry/PathMeasurement.h"
#include "shapes/LineEnd.h"
#include "shapes/LoadableLineEnd.h"

#include <gtest/gtest.h>

using namespace LineTest;

namespace {

// Two 100-point squares side by side, 200 points apart, with a straight line from the left one
// (tail) to the right one (head).
struct TwoShapes : LineCanvas {
    explicit TwoShapes(const QList<QPointF>& tailMagnets = {}, const QList<QPointF>& headMagnets = {})
    {
        left = add(shape(QRectF(0, 0, 100, 100), false, tailMagnets));
        right = add(shape(QRectF(300, 0, 100, 100), false, headMagnets));
        connector = add(line({{50, 50}, {350, 50}}));
    }
    void attach(qint32 tailInfo = 0, qint32 headInfo = 0)
    {
        attachTail(connector, left, tailInfo);
        attachHead(connector, right, headInfo);
    }
    OutlineGraphic* left = nullptr;
    OutlineGraphic* right = nullptr;
    LineGraphic* connector = nullptr;
};

Ref<LineEnd> wideEnd(float width)
{
    Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
    BezierPath outline;
    outline.appendBezierPathWithPoints({{0, 0}, {-width, 3}, {-width, -3}});
    outline.closePath();
    end->loadPropertyListRepresentation(
        {{"Name", QStringLiteral("Wide%1").arg(width)}, {"Width", double(width)}, {"Path", outline.propertyListRepresentation()}});
    return end;
}

} // namespace

// The ends lie on both outlines, follow a moved target, and the line goes when a target goes.
TEST(LineAttachment, EndsOnOutlinesFollowAMovedTargetAndGoWithIt)
{
    TwoShapes f;
    f.attach();
    f.connector->bezierPath();
    EXPECT_TRUE(near(f.connector->pointAtIndex(0), {100, 50}));
    EXPECT_TRUE(near(f.connector->pointAtIndex(1), {300, 50}));
    EXPECT_EQ(f.connector->headGraphic(), f.right);
    EXPECT_EQ(f.right->connections().size(), 1);

    f.right->moveShape({0, 200});
    f.connector->bezierPath();
    // The line now runs from the first square's centre towards (350, 250).
    const QPointF head = f.connector->pointAtIndex(1);
    EXPECT_TRUE(f.right->solidPath()->isStrokeHitByPoint(head, 0.5f));
    EXPECT_TRUE(f.left->solidPath()->isStrokeHitByPoint(f.connector->pointAtIndex(0), 0.5f));
    EXPECT_GT(f.connector->bounds().height(), 100);

    f.right->deleteGraphic();
    EXPECT_FALSE(f.holds(f.connector));
    EXPECT_TRUE(f.left->connections().isEmpty());
}

// Off the canvas the ends let go of their targets; back on it they hold again.
TEST(LineAttachment, LeavingTheCanvasDisconnectsAndReturningReconnects)
{
    TwoShapes f;
    f.attach();
    Ref<LineGraphic> keep(f.connector);
    f.canvas->removeGraphic(f.connector);
    EXPECT_TRUE(f.left->connections().isEmpty());
    EXPECT_EQ(keep->tailGraphic(), f.left);
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(keep);
    EXPECT_EQ(f.left->connections().size(), 1);
    EXPECT_EQ(f.right->connections().size(), 1);
}

// Undoing an attachment puts the free end back; the connection leaves the target's list.
TEST(LineAttachment, SettingAnEndIsUndoable)
{
    TwoShapes f;
    f.settle();
    {
        CanvasTest::UndoStep step(f.document.get());
        attachHead(f.connector, f.right);
    }
    EXPECT_EQ(f.right->connections().size(), 1);
    f.undo()->undo();
    EXPECT_EQ(f.connector->head(), nullptr);
    EXPECT_TRUE(f.right->connections().isEmpty());
    f.undo()->redo();
    EXPECT_EQ(f.connector->headGraphic(), f.right);
}

// The magnet pair: the head magnet that points the line most directly into its graphic, with
// the tail's own magnet score; exact ties keep the magnet met first (the highest-numbered).
TEST(LineAttachment, MagnetPairChoice)
{
    const QPointF tailRight(0.5, 0);
    const QPointF top(0, -0.5), bottom(0, 0.5), headLeft(-0.5, 0);
    struct Case {
        const char* name;
        QList<QPointF> headMagnets;
        qint32 headInfo;
        QPointF expectedHead;
    };
    const Case cases[] = {
        {"facing magnet wins", {top, headLeft, bottom}, 0, {300, 50}},
        {"tie keeps the later magnet (bottom)", {top, bottom}, 0, {350, 100}},
        {"tie keeps the later magnet (top)", {bottom, top}, 0, {350, 0}},
        {"bound head magnet only", {top, headLeft, bottom}, 3, {350, 100}},
        {"number past the count is the outline", {top, headLeft, bottom}, 99, {300, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoShapes f({tailRight}, c.headMagnets);
        f.attach(0, c.headInfo);
        f.connector->bezierPath();
        EXPECT_TRUE(near(f.connector->pointAtIndex(1), c.expectedHead)) << f.connector->pointAtIndex(1).x() << ","
                                                                         << f.connector->pointAtIndex(1).y();
        EXPECT_TRUE(near(f.connector->pointAtIndex(0), {100, 50}));
    }
}

// Recomputing a path whose ends already lie on their crossings changes nothing.
TEST(LineAttachment, EndsAlreadyInPlaceChangeNoCounter)
{
    TwoShapes f;
    f.attach();
    f.connector->bezierPath();
    const qint32 drawing = f.connector->drawingChangeCount();
    const qint32 path = f.connector->pathChangeCount();
    f.connector->resetPath();
    f.connector->bezierPath();
    EXPECT_EQ(f.connector->drawingChangeCount(), drawing);
    EXPECT_EQ(f.connector->pathChangeCount(), path);
}

// Line ends that together are longer than the line leave nothing of its body to draw; shorter
// ones cut it back to where they begin.
TEST(LineAttachment, LineEndsCutTheDisplayPath)
{
    struct Case {
        float endWidth;
        qreal length;
        bool empty;
    };
    for (const Case c : {Case{10, 5, true}, Case{10, 100, false}}) {
        Ref<LineGraphic> l = line({{0, 0}, {c.length, 0}});
        l->lineElement()->setHeadArrow(wideEnd(c.endWidth));
        l->lineElement()->setTailArrow(wideEnd(c.endWidth)->copy());
        const BezierPath& shown = l->baseDisplayPath();
        EXPECT_EQ(shown.isEmpty(), c.empty) << c.length;
        if (!c.empty) {
            const qreal cut = l->lineElement()->headArrow()->widthEnd();
            EXPECT_NEAR(shown.bounds().left(), cut, 0.01);
            EXPECT_NEAR(shown.bounds().right(), c.length - cut, 0.01);
        }
    }
}

// Other lines attach to a line's points or along its stroke, but not to an end point that is
// itself attached.
TEST(LineAttachment, LinesAsTargets)
{
    TwoShapes f;
    attachTail(f.connector, f.left);
    f.connector->bezierPath(); // tail at (100, 50)
    qint32 info = 7;
    EXPECT_EQ(f.connector->canConnectAtPoint({103, 51}, &info, 1, 0), nullptr);
    EXPECT_EQ(f.connector->canConnectAtPoint({348, 51}, &info, 1, 0), f.connector);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(f.connector->canConnectAtPoint({225, 52}, &info, 1, 0), f.connector);
    EXPECT_EQ(info, -1);
    const Ref<Connection> along = f.connector->newConnectionAtPoint({225, 52}, -1);
    EXPECT_EQ(along->targetInfo(), 0);
    EXPECT_NEAR(along->position(), 0.5, 0.01);

    LineGraphic* other = f.add(line({{225, 200}, {225, 300}}));
    attachTail(other, f.connector, -1, {225, 52});
    other->bezierPath();
    EXPECT_TRUE(near(other->pointAtIndex(0), {225, 50}, 0.5));
}

// Removing a point renumbers the lines attached to later points, deletes the line attached to
// the removed one, and leaves attachments along the stroke alone.
TEST(LineAttachment, RemovingAPointRenumbersAttachedLines)
{
    LineCanvas f;
    LineGraphic* target = f.add(line({{0, 0}, {100, 0}, {100, 100}, {200, 100}}));
    QList<LineGraphic*> attached;
    for (qint32 info : {0, 1, 2, 3}) {
        LineGraphic* l = f.add(line({{0, 300}, {50, 300}}));
        attachHead(l, target, info);
        attached.append(l);
    }
    LineGraphic* along = f.add(line({{0, 300}, {50, 300}}));
    attachHead(along, target, -1, {50, 0});
    const float position = along->head()->position();

    target->removePointAtIndex(1);
    EXPECT_EQ(attached[0]->head()->targetInfo(), 0);
    EXPECT_FALSE(f.holds(attached[1]));
    EXPECT_EQ(attached[2]->head()->targetInfo(), 1);
    EXPECT_EQ(attached[3]->head()->targetInfo(), 2);
    EXPECT_EQ(along->head()->targetInfo(), 0);
    EXPECT_EQ(along->head()->position(), position);
}

// Deleting an end knob of a two-point line deletes the line; of a longer line, the next point
// becomes the end. Bends attached to nothing are removed, but a loop keeps two of its bends.
TEST(LineAttachment, KnobDeletionAndExtraPoints)
{
    LineCanvas f;
    LineGraphic* two = f.add(line({{0, 0}, {10, 0}}));
    two->deleteKnob(2);
    EXPECT_FALSE(f.holds(two));

    LineGraphic* three = f.add(line({{0, 0}, {10, 0}, {10, 10}}));
    three->deleteKnob(1);
    EXPECT_EQ(three->pointCount(), 2);
    EXPECT_EQ(three->pointAtIndex(0), QPointF(10, 0));

    OutlineGraphic* box = f.add(LineTest::shape(QRectF(0, 0, 50, 50)));
    LineGraphic* loop = f.add(line({{50, 25}, {80, 25}, {80, 80}, {25, 80}, {25, 50}}));
    attachTail(loop, box);
    attachHead(loop, box);
    EXPECT_TRUE(loop->canRemoveExtraPoints(false));
    loop->removeExtraPoints(false);
    EXPECT_EQ(loop->pointCount(), 4);
    loop->removeExtraPoints(true);
    EXPECT_EQ(loop->pointCount(), 2);
}

// Two lines attached to each other's bends tell each other of a move only once.
TEST(LineAttachment, ACycleOfAttachedLinesEnds)
{
    LineCanvas f;
    LineGraphic* a = f.add(line({{0, 0}, {50, 0}, {100, 0}}));
    LineGraphic* b = f.add(line({{50, 100}, {50, 50}, {100, 50}}));
    attachTail(a, b, 1);
    attachTail(b, a, 1);
    a->bezierPath();
    b->bezierPath();
    a->movePointAtIndex(2, {120, 10});
    a->bezierPath();
    b->bezierPath();
    EXPECT_EQ(a->pointAtIndex(0), b->pointAtIndex(1));
    EXPECT_EQ(b->pointAtIndex(0), a->pointAtIndex(1));
}
