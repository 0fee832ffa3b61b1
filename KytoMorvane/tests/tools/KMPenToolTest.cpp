/*
 * Draws outlines with the pen tool from scripted clicks, moves and keys, then checks the Bezier
 * points and the undo steps that result. Each view test queues everything that follows the first
 * press and then calls draw, whose press starts the tracking that consumes the queue. That is why
 * the scripts begin with the release or drags belonging to a press not yet sent. The last two
 * tests check how freehand samples are thinned and collected, mostly through static functions that
 * need no view.
 */
#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"
#include "ToolTestSupport.h"

#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "tools/KMPenTool.h"

#include "document/GridInfo.h"
#include "shapes/BezierShape.h"

#include "AppKit/ScriptedEventSource.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {
// A canvas view with a pen tool ready to draw and an empty undo stack. The destructor detaches the
// script because the members go before the base that owns the view.
struct PenFixture : ViewFixture {
    PenFixture()
    {
        view->setEventSource(&events);
        // The tests compare points for exact equality, so nothing may pull them onto a grid.
        canvas->gridInfo()->setSnapsToGrid(false);
        LogCapture quiet;
        // Supplies a single empty prototype while toolWasMade runs. The scope and the log capture
        // both end with this constructor.
        ToolDefaultsScope defaults{{QStringLiteral("MorvanePro Tool Pen Prototypes"), QVariantList{QVariantMap()}}};
        pen.toolWasMade();
        // Whatever the setup registered is dropped, so canUndo later reports on the drawing alone.
        undo()->removeAllActions();
    }
    ~PenFixture() { view->setEventSource(nullptr); }
    UndoManager* undo() const { return document->undoManager(); }

    Event at(EventType type, QPointF canvasPoint, int clicks = 1, ModifierFlags flags = {}) const
    {
        Event event = Event::mouse(type, view->convertToWidget(canvasPoint), flags, clicks);
        return event;
    }
    // Each event comes a little after the one before, as the pointer and keys make them.
    void add(Event event)
    {
        // Overwrites the event's timestamp. A test that needs times of its own must call
        // events.addEvent directly, as the freehand test does.
        event.timestamp = (time += 0.01);
        events.addEvent(event);
    }
    void click(QPointF point, int clicks = 1)
    {
        add(at(EventType::LeftMouseDown, point, clicks));
        add(at(EventType::LeftMouseUp, point, clicks));
    }
    void moveTo(QPointF point) { add(at(EventType::MouseMoved, point, 0)); }
    void key(char16_t character) { add(Event::key(EventType::KeyDown, character)); }
    // The press at start begins the outline; the script written before does the rest.
    void draw(QPointF start)
    {
        pen.mouseDown(at(EventType::LeftMouseDown, start), view);
        // Lets the undo group of the event close, so that the drawing is a complete step before a
        // test looks at it.
        QCoreApplication::processEvents();
    }
    QList<Ref<Graphic>> made() const { return canvas->allGraphics(); }
    // The points of the topmost graphic, or an empty list if there is none or it is no Bezier
    // shape. Tests assert the size before indexing, so a missing outline fails there instead of
    // reading out of range.
    QList<QPointF> outline() const
    {
        const auto* shaped = made().isEmpty() ? nullptr : dynamic_cast<ShapedGraphic*>(made().last().get());
        const auto* bezier = shaped ? dynamic_cast<BezierShape*>(shaped->shape()) : nullptr;
        return bezier ? bezier->scaledPoints()->points() : QList<QPointF>();
    }

    ScriptedEventSource events;
    KMPenTool pen;
    double time = 0;
};

const QPointF A(100, 100), B(200, 100), C(150, 200);
} // namespace

TEST(KMPenToolTest, ClicksAndReturnMakeAClosedOutlineKeepingThePreviewPoint)
{
    PenFixture fixture;
    fixture.add(fixture.at(EventType::LeftMouseUp, A));
    fixture.moveTo(B);
    fixture.click(B);
    fixture.moveTo(C);
    fixture.key(EventKeys::Return);
    fixture.draw(A);
    const QList<QPointF> points = fixture.outline();
    // Three points for each of the three corners: the corners sit at 0, 3 and 6, with the handles
    // between them. C was never clicked; Return keeps the preview point that followed the pointer.
    ASSERT_EQ(points.size(), 9);
    EXPECT_EQ(points[0], A);
    EXPECT_EQ(points[3], B);
    EXPECT_EQ(points[6], C);
    EXPECT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Create"));
    // One step, and undoing it takes the outline away again.
    fixture.undo()->undo();
    EXPECT_TRUE(fixture.made().isEmpty());
    // A second step left on the stack would mean the drawing had been recorded in pieces.
    EXPECT_FALSE(fixture.undo()->canUndo());
}

TEST(KMPenToolTest, DraggingFromAPointPullsOutMirroredHandles)
{
    PenFixture fixture;
    const QPointF handle(160, 130);
    // A drag straight after the first press shapes the handles of A rather than adding a point;
    // the halfway position must leave no trace.
    fixture.add(fixture.at(EventType::LeftMouseDragged, (A + handle) / 2));
    fixture.add(fixture.at(EventType::LeftMouseDragged, handle));
    fixture.add(fixture.at(EventType::LeftMouseUp, handle));
    fixture.moveTo(C);
    fixture.key(EventKeys::Enter);
    fixture.draw(A);
    const QList<QPointF> points = fixture.outline();
    ASSERT_EQ(points.size(), 6);
    EXPECT_EQ(points[0], A);
    EXPECT_EQ(points[1], handle);
    // The outline is closed, so the last point is the handle leading back into A. It mirrors the
    // dragged one through A: 2 * (100, 100) - (160, 130) = (40, 70).
    EXPECT_EQ(points.last(), 2 * A - handle);
    EXPECT_EQ(points[3], C);
}

TEST(KMPenToolTest, DoubleClicksFinishAndAStraightSegmentIsNotKept)
{
    {
        // A double click ends the outline where it is, without a preview point after it.
        PenFixture fixture;
        fixture.add(fixture.at(EventType::LeftMouseUp, A));
        fixture.moveTo(B);
        fixture.click(B);
        fixture.moveTo(C);
        fixture.click(C);
        // The first click at C has already fixed the corner. The second press only ends the
        // outline, so there are 9 points and not 12.
        fixture.click(C, 2);
        fixture.draw(A);
        const QList<QPointF> points = fixture.outline();
        ASSERT_EQ(points.size(), 9);
        EXPECT_EQ(points[6], C);
        EXPECT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Create"));
    }
    {
        // A, then a double click at B: one straight segment, dropped; its release is handed back.
        PenFixture fixture;
        fixture.add(fixture.at(EventType::LeftMouseUp, A));
        fixture.moveTo(B);
        fixture.click(B);
        fixture.click(B, 2);
        fixture.draw(A);
        EXPECT_TRUE(fixture.made().isEmpty());
        EXPECT_FALSE(fixture.undo()->canUndo());
        // With distantPast as the limit the source does not wait; it gives what is already queued.
        const std::optional<Event> handedBack = fixture.events.nextEventMatchingMask(EventMasks::Any, EventSource::distantPast);
        ASSERT_TRUE(handedBack);
        EXPECT_EQ(handedBack->type, EventType::LeftMouseUp);
    }
}

TEST(KMPenToolTest, DeleteTakesBackPointsAndCancelsAtSix)
{
    {
        PenFixture fixture;
        fixture.add(fixture.at(EventType::LeftMouseUp, A));
        fixture.moveTo(B);
        fixture.key(EventKeys::Delete); // six points: the whole outline goes
        // A marker that must survive: it shows that tracking stopped at the Delete and did not
        // read on.
        fixture.moveTo(C);
        // A and the preview at B make 2 * 3 = 6 points, the size at which Delete cancels instead
        // of taking one corner back.
        fixture.draw(A);
        EXPECT_TRUE(fixture.made().isEmpty());
        EXPECT_FALSE(fixture.undo()->canUndo());
        // Nothing handed back after a cancelling Delete: the move after it is still there.
        const std::optional<Event> left = fixture.events.nextEventMatchingMask(EventMasks::Any);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->type, EventType::MouseMoved);
    }
    {
        PenFixture fixture;
        fixture.add(fixture.at(EventType::LeftMouseUp, A));
        fixture.moveTo(B);
        fixture.click(B);
        fixture.moveTo(C);
        fixture.click(C);
        fixture.key(EventKeys::Delete); // takes C back
        fixture.key(EventKeys::Return);
        fixture.draw(A);
        const QList<QPointF> points = fixture.outline();
        // Nine points again mean that A, B and one further corner remain after the Delete.
        ASSERT_EQ(points.size(), 9);
        EXPECT_EQ(points[3], B);
    }
    {
        // Escape drops the outline and hands nothing back.
        PenFixture fixture;
        fixture.add(fixture.at(EventType::LeftMouseUp, A));
        fixture.moveTo(B);
        fixture.click(B);
        // No Return follows, so Escape itself has to end the tracking.
        fixture.key(EventKeys::Escape);
        fixture.draw(A);
        EXPECT_TRUE(fixture.made().isEmpty());
    }
}

TEST(KMPenToolTest, ThePointerOnTheFirstPointShowsTheClosingSegmentAndAClickThereCloses)
{
    PenFixture fixture;
    fixture.add(fixture.at(EventType::LeftMouseUp, A));
    fixture.moveTo(B);
    fixture.click(B);
    fixture.moveTo(C);
    fixture.click(C);
    fixture.moveTo(A + QPointF(1, 1)); // within 4 window units: the preview goes
    // This click ends the drawing without any key. It lies 1 + 1 = 2 units from A and must not add
    // a fourth corner, so the outline has 9 points and starts exactly at A.
    fixture.click(A + QPointF(1, 1));
    fixture.draw(A);
    const QList<QPointF> points = fixture.outline();
    ASSERT_EQ(points.size(), 9);
    EXPECT_EQ(points[0], A);
    EXPECT_EQ(points[3], B);
    EXPECT_EQ(points[6], C);
}

TEST(KMPenToolTest, ThinningKeepsSamplesFartherApartThanTheSpacing)
{
    struct Case {
        QList<QPointF> samples;
        QList<QPointF> expected;
    };
    // Distances run from the last sample kept, with a spacing of 20. In the first case 5 is too
    // near 0, 30 is kept, 35 is too near 30 and 60 is kept. In the last case a straight-line
    // distance of about 17 would have dropped (12, 12).
    const QList<Case> cases{
        {{{0, 0}, {5, 0}, {30, 0}, {35, 0}, {60, 0}}, {{0, 0}, {30, 0}, {60, 0}}},
        // Fewer than three kept: all the samples.
        {{{0, 0}, {5, 0}, {10, 0}}, {{0, 0}, {5, 0}, {10, 0}}},
        // The last sample back near the first is left out.
        {{{0, 0}, {30, 0}, {30, 30}, {2, 2}}, {{0, 0}, {30, 0}, {30, 30}}},
        // Distance is |dx| + |dy|: 12 + 12 is beyond 20.
        {{{0, 0}, {12, 12}, {24, 24}, {48, 0}}, {{0, 0}, {12, 12}, {24, 24}, {48, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KMPenTool::convertActualPoints(KMPointArray(c.samples), 20).points(), c.expected) << c.samples.size();
}

TEST(KMPenToolTest, FreehandLeavesAFixedSampleAtMostEveryFifteenHundredths)
{
    // The first sample is fixed and the last one follows the pointer, so the list starts with the
    // same point twice.
    KMPointArray samples(QList<QPointF>{{0, 0}, {0, 0}});
    double lastTime = 0;
    struct Step {
        double time;
        QPointF at;
        QList<QPointF> expected;
    };
    // At 0.05 too little time has passed, so the last sample just moves to 10. At 0.20 the new
    // position is inserted before the last sample, which stays at 10, and the clock restarts. At
    // 0.30 only 0.10 has gone by, so the last moves; at 0.36 it is 0.16 and 40 is inserted; at
    // 0.50 it is 0.14 and the last moves again.
    const QList<Step> steps{
        {0.05, {10, 0}, {{0, 0}, {10, 0}}},
        {0.20, {20, 0}, {{0, 0}, {20, 0}, {10, 0}}},
        {0.30, {30, 0}, {{0, 0}, {20, 0}, {30, 0}}},
        {0.36, {40, 0}, {{0, 0}, {20, 0}, {40, 0}, {30, 0}}},
        {0.50, {40, 0}, {{0, 0}, {20, 0}, {40, 0}, {40, 0}}},
    };
    for (const Step& step : steps) {
        // Both samples and lastTime are updated in place, so the steps build on each other and
        // their order matters.
        KMPenTool::addFreehandSample(samples, lastTime, step.at, step.time);
        EXPECT_EQ(samples.points(), step.expected) << step.time;
    }

    // Through the view: a quick drag leaves two samples and keeps nothing; a long one keeps.
    for (const auto& [times, kept] : {std::pair{QList<double>{0.05, 0.1}, false}, {QList<double>{0.2, 0.4, 0.6}, true}}) {
        PenFixture fixture;
        Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
        QPointF at(100, 100);
        for (double time : times) {
            at += QPointF(30, 10);
            Event drag = fixture.at(EventType::LeftMouseDragged, at);
            drag.timestamp = time; // the injected clock decides which samples stay
            // Queued directly because the fixture's add would replace the timestamp just set.
            fixture.events.addEvent(drag);
        }
        fixture.events.addEvent(fixture.at(EventType::LeftMouseUp, at));
        EXPECT_EQ(fixture.pen.pencilCreateGraphic(graphic.get(), fixture.at(EventType::LeftMouseDown, {100, 100}), fixture.view), kept);
    }
}
