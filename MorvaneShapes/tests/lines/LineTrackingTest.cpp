#include "LineTestSupport.h"
#include "TrackingTestSupport.h"

#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"
#include "styles/FillStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/MenuItem.h"
#include "Foundation/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace TrackingTest;

namespace LineTrackingTestDetail {

// A canvas with a box (a magnet at the middle of its left side) and a view showing it; a line is
// created on the canvas's layer as the line tool leaves it before tracking.
struct LineTrackingFixture : LineTest::LineCanvas {
    LineTrackingFixture()
    {
        box = add(LineTest::shape(QRectF(300, 100, 100, 60), false, {{-0.5, 0}}));
        view.canvas = canvas.get();
        // A real visible part: an empty one would count every click as in view.
        view.visible = QRectF(0, 0, 600, 400);
        view.selected = makeRef<KMSelection>();
        view.selected->setGraphModel(canvas.get());
        settle();
    }
    Ref<LineGraphic> newLine(qint32 type = LineStyleElement::StraightLine)
    {
        Ref<LineGraphic> l = Graphic::create<LineGraphic>();
        l->lineElement()->setLineType(type);
        canvas->activeLayer()->addGraphic(l);
        settle();
        return l;
    }
    LineTest::OutlineGraphic* box = nullptr;
    TrackingView view;
};

// Sets a user default for the scope and puts back what it was.
class DefaultSetting {
public:
    DefaultSetting(const QString& key, const QVariant& value)
        : m_key(key), m_old(UserDefaults::standardUserDefaults().objectForKey(key))
    {
        UserDefaults::standardUserDefaults().setObject(value, key);
    }
    ~DefaultSetting() { UserDefaults::standardUserDefaults().setObject(m_old, m_key); }
    DefaultSetting(const DefaultSetting&) = delete;
    DefaultSetting& operator=(const DefaultSetting&) = delete;

private:
    QString m_key;
    QVariant m_old;
};

QList<QPointF> pointsOf(const LineGraphic& l)
{
    return l.pointArray().points();
}

} // namespace LineTrackingTestDetail

using namespace LineTrackingTestDetail;

// With "DoubleClickEndsLine" each click adds a bend and a double click ends the line without
// the extra point; without it, the line drawn by one drag follows the pointer until the next
// click. Nothing is registered for undo.
TEST(LineTracking, ClicksAndADoubleClick)
{
    {
        LineTrackingFixture f;
        const DefaultSetting ends(QStringLiteral("DoubleClickEndsLine"), true);
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({10, 10});
        f.view.then(EventType::LeftMouseUp, {10, 10});
        f.view.then(EventType::MouseMoved, {60, 10});
        f.view.click({60, 10});
        f.view.then(EventType::MouseMoved, {60, 60});
        f.view.click({60, 60});
        f.view.then(EventType::MouseMoved, {120, 60});
        f.view.click({120, 60});
        f.view.click({120, 60}, 2);
        EXPECT_TRUE(l->createWithEvent(down, &f.view));
        EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{10, 10}, {60, 10}, {60, 60}, {120, 60}}));
        EXPECT_FALSE(l->isCreating());
        EXPECT_FALSE(f.undo()->canUndo());
        EXPECT_EQ(f.view.target, nullptr);
    }
    {
        LineTrackingFixture f;
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({10, 10});
        f.view.then(EventType::LeftMouseDragged, {40, 20});
        f.view.then(EventType::LeftMouseUp, {50, 20});
        f.view.then(EventType::MouseMoved, {90, 30});
        f.view.click({90, 30});
        EXPECT_TRUE(l->createWithEvent(down, &f.view));
        EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{10, 10}, {90, 30}}));
    }
}

// A click that ends or bends a line counts only inside the visible part of the view; one beyond
// it cancels the line and is handed back to the application.
TEST(LineTracking, AClickOutsideTheVisiblePartCancels)
{
    for (const bool doubleClickEnds : {false, true}) {
        SCOPED_TRACE(doubleClickEnds);
        LineTrackingFixture f;
        const DefaultSetting ends(QStringLiteral("DoubleClickEndsLine"), doubleClickEnds);
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({10, 10});
        f.view.then(EventType::LeftMouseUp, {10, 10});
        f.view.then(EventType::MouseMoved, {700, 10});
        f.view.click({700, 10});
        EXPECT_FALSE(l->createWithEvent(down, &f.view));
        // The press is handed back, and its release stays for the application.
        EXPECT_EQ(f.view.events.queuedEventCount() + f.view.events.scriptedEventsLeft(), 2u);
    }
    {
        // The visible part's own edge is still in view.
        LineTrackingFixture f;
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({10, 10});
        f.view.then(EventType::LeftMouseUp, {10, 10});
        f.view.click({600, 400});
        EXPECT_TRUE(l->createWithEvent(down, &f.view));
        EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{10, 10}, {600, 400}}));
    }
}

// Escape in the middle of a line cancels it: the tail's attachment is taken back and no undo
// step is left. Delete takes back the last bend, and with no bend left cancels too.
TEST(LineTracking, EscapeAndDeleteDuringCreation)
{
    {
        LineTrackingFixture f;
        const DefaultSetting ends(QStringLiteral("DoubleClickEndsLine"), true);
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({350, 130}); // on the box: the tail attaches there
        f.view.then(EventType::LeftMouseUp, {350, 130});
        f.view.then(EventType::MouseMoved, {200, 130});
        f.view.click({200, 130});
        f.view.then(EventType::MouseMoved, {200, 250});
        f.view.key(EventKeys::Escape);
        f.view.then(EventType::MouseMoved, {100, 250});
        EXPECT_FALSE(l->createWithEvent(down, &f.view));
        EXPECT_EQ(l->tail(), nullptr);
        EXPECT_EQ(l->head(), nullptr);
        EXPECT_TRUE(f.box->connections().isEmpty());
        EXPECT_FALSE(f.undo()->canUndo());
        // The events after Escape are left for the application.
        EXPECT_EQ(f.view.events.queuedEventCount() + f.view.events.scriptedEventsLeft(), 2u);
    }
    {
        LineTrackingFixture f;
        const DefaultSetting ends(QStringLiteral("DoubleClickEndsLine"), true);
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({10, 10});
        f.view.then(EventType::LeftMouseUp, {10, 10});
        f.view.click({60, 10});
        f.view.then(EventType::MouseMoved, {60, 60});
        f.view.key(EventKeys::Delete);
        f.view.then(EventType::MouseMoved, {80, 80});
        f.view.key(EventKeys::Return);
        EXPECT_TRUE(l->createWithEvent(down, &f.view));
        EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{10, 10}, {80, 80}}));
    }
    {
        LineTrackingFixture f;
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({10, 10});
        f.view.then(EventType::LeftMouseUp, {10, 10});
        f.view.key(EventKeys::Delete);
        EXPECT_FALSE(l->createWithEvent(down, &f.view));
    }
}

// Releasing over a graphic that takes connections ends the line attached there; a line may not
// end on its own start graphic before it has more than three points.
TEST(LineTracking, EndingOnAGraphic)
{
    {
        LineTrackingFixture f;
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({100, 130});
        f.view.then(EventType::LeftMouseDragged, {250, 130});
        f.view.then(EventType::LeftMouseUp, {300, 130}); // on the box's magnet
        EXPECT_TRUE(l->createWithEvent(down, &f.view));
        ASSERT_TRUE(l->head());
        EXPECT_EQ(l->headGraphic(), f.box);
        EXPECT_EQ(l->head()->targetInfo(), 1);
        EXPECT_EQ(l->tail(), nullptr);
    }
    {
        LineTrackingFixture f;
        Ref<LineGraphic> l = f.newLine();
        const Event down = f.view.press({350, 130});
        f.view.then(EventType::LeftMouseUp, {350, 130});
        f.view.then(EventType::MouseMoved, {360, 140});
        f.view.click({360, 140}); // over its own start graphic with two points: no end there
        EXPECT_TRUE(l->createWithEvent(down, &f.view));
        EXPECT_EQ(l->tailGraphic(), f.box);
        EXPECT_EQ(l->head(), nullptr);
    }
}

// A point knob dragged onto a magnet attaches the end there; the drag is one undo step "Reshape"
// whose undo takes the attachment back. Several selected points move together.
TEST(LineTracking, DraggingPointKnobs)
{
    {
        LineTrackingFixture f;
        LineGraphic* l = f.add(LineTest::line({{100, 130}, {200, 200}}));
        f.settle();
        f.view.knobs = {2};
        const Event down = f.view.scriptDrag({200, 200}, {{250, 160}, {301, 131}});
        l->trackKnob(2, down, &f.view);
        ASSERT_TRUE(l->head());
        EXPECT_EQ(l->headGraphic(), f.box);
        EXPECT_EQ(l->head()->targetInfo(), 1);
        EXPECT_TRUE(LineTest::near(l->pointAtIndex(1), {300, 130}));
        ASSERT_TRUE(f.undo()->canUndo());
        EXPECT_EQ(f.undo()->undoActionName(), "Reshape");
        f.undo()->undo();
        EXPECT_EQ(l->head(), nullptr);
        EXPECT_EQ(l->pointAtIndex(1), QPointF(200, 200));
    }
    {
        LineTrackingFixture f;
        LineGraphic* l = f.add(LineTest::line({{0, 0}, {50, 0}, {100, 0}, {150, 0}}));
        f.settle();
        f.view.knobs = {2};
        const Event down = f.view.scriptDrag({100, 0}, {{110, 20}}, ModifierFlag::Shift);
        l->trackKnob(3, down, &f.view);
        EXPECT_EQ(f.view.knobs, (QList<int>{2, 3}));
        EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{0, 0}, {60, 20}, {110, 20}, {150, 0}}));
        f.undo()->undo();
        EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{0, 0}, {50, 0}, {100, 0}, {150, 0}}));
    }
    {
        // Not onto a label of the same line.
        LineTrackingFixture f;
        LineGraphic* l = f.add(LineTest::line({{0, 300}, {200, 300}}));
        SolidGraphic* label = l->addLabelAtPosition(0.5f, 0, Color::whiteColor(), true, std::nullopt, std::nullopt);
        f.settle();
        f.view.knobs = {2};
        const Event down = f.view.scriptDrag({200, 300}, {label->center()});
        l->trackKnob(2, down, &f.view);
        EXPECT_EQ(l->head(), nullptr);
    }
}

// A control knob of a Bézier line: the opposite control follows (unless Option is held), and a
// control dropped within 3 pixels of its point collapses onto it with its opposite.
TEST(LineTracking, DraggingBezierControls)
{
    LineTrackingFixture f;
    LineGraphic* l = f.add(LineTest::line({{0, 0}, {100, 0}, {200, 0}}, LineStyleElement::BezierLine));
    l->bezierPath(); // the control offsets are made with the first path
    l->setControlPoint({70, -20}, {100, 0}, 1);
    l->setControlPoint({130, 20}, {100, 0}, 2);
    l->resetPath();
    f.settle();
    f.view.knobs = {2};
    // The outgoing control (knob 3 + 13) turned by 90 degrees about its point.
    int type = 0;
    ASSERT_EQ(l->knobUnderPoint({130, 20}, 1, &type, &f.view), 16);
    EXPECT_EQ(type, -2);
    Event down = f.view.scriptDrag({130, 20}, {{120, 30}, {80, 30}});
    l->trackKnob(16, down, &f.view);
    EXPECT_TRUE(LineTest::near(l->controlPointAtIndex(2, {100, 0}), {80, 30}));
    EXPECT_TRUE(LineTest::near(l->controlPointAtIndex(1, {100, 0}), {120, -30}));
    f.settle();
    down = f.view.scriptDrag({80, 30}, {{101, 1}});
    l->trackKnob(16, down, &f.view);
    EXPECT_EQ(l->controlPointAtIndex(2, {100, 0}), QPointF(100, 0));
    EXPECT_EQ(l->controlPointAtIndex(1, {100, 0}), QPointF(100, 0));
    f.undo()->undo();
    EXPECT_TRUE(LineTest::near(l->controlPointAtIndex(2, {100, 0}), {80, 30}));
}

// Knobs under the point: with Command a control knob lying on its point wins; small knobs for
// points closer than 1.5 handle widths; the bar knob of an orthogonal line.
TEST(LineTracking, KnobsUnderThePoint)
{
    LineTrackingFixture f;
    LineGraphic* l = f.add(LineTest::line({{0, 0}, {100, 0}, {200, 0}}, LineStyleElement::BezierLine));
    l->bezierPath();
    l->setControlPoint({102, 0}, {100, 0}, 2);
    f.view.knobs = {2};
    int type = 0;
    EXPECT_EQ(l->knobUnderPoint({101, 0}, 1, &type, &f.view), 2);
    f.view.events.setCurrentEvent(Event::mouse(EventType::LeftMouseDown, {101, 0}, ModifierFlag::Command));
    EXPECT_EQ(l->knobUnderPoint({101, 0}, 1, &type, &f.view), 16);
    EXPECT_EQ(l->knobUnderPoint({50, 30}, 1, &type, &f.view), 0);
    EXPECT_EQ(type, 0);

    EXPECT_FALSE(l->areKnobsOverlapping(1));
    LineGraphic* close = f.add(LineTest::line({{0, 0}, {10, 0}}));
    EXPECT_TRUE(close->areKnobsOverlapping(1));
    EXPECT_FALSE(close->areKnobsOverlapping(0.5f));
}

// A click on the stroke makes a label there, filled with the canvas colour, in editing, as one
// undo step "Label"; a label added to a line on no canvas waits with the line.
TEST(LineTracking, ClickingOnALineMakesALabel)
{
    LineTrackingFixture f;
    LineGraphic* l = f.add(LineTest::line({{0, 300}, {200, 300}}));
    f.settle();
    f.view.background = QColor(250, 240, 200);
    EXPECT_FALSE(l->textClick({50, 320}, &f.view));
    ASSERT_TRUE(l->textClick({50, 300}, &f.view));
    ASSERT_EQ(l->labels().size(), 1);
    auto* label = dynamic_cast<SolidGraphic*>(l->labels().first());
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->labelConnection()->position(), 0.25, 1e-3);
    EXPECT_TRUE(LineTest::near(label->center(), {50, 300}, 0.5));
    EXPECT_TRUE(f.holds(label));
    EXPECT_EQ(f.view.edited, label->textArea());
    EXPECT_EQ(label->style()->fillStyle()->color().toQColor(), QColor(250, 240, 200));
    EXPECT_TRUE(label->style()->fillStyle()->draws());
    ASSERT_TRUE(f.undo()->canUndo());
    EXPECT_EQ(f.undo()->undoActionName(), "Label");
    f.undo()->undo();
    EXPECT_FALSE(f.holds(label));

    Ref<LineGraphic> loose = LineTest::line({{0, 0}, {100, 0}});
    SolidGraphic* waiting = loose->addLabelAtPosition(0.5f, 4, Color::whiteColor(), false,
                                                      Font::fontWithName("Helvetica", 18), Color::blackColor());
    ASSERT_EQ(loose->waitingLabels().size(), 1);
    EXPECT_EQ(loose->waitingLabels().first().get(), waiting);
    EXPECT_EQ(waiting->defaultFontInfo().value("Size").toDouble(), 18);
    EXPECT_FLOAT_EQ(waiting->labelConnection()->offset(), 4);
}

// Flipping a Bézier line twice restores its points and controls; the context menu offers the
// tail's arrow near the tail, a point to add, and midpoints to remove only with bends.
TEST(LineTracking, FlipsAndTheContextMenu)
{
    LineTrackingFixture f;
    LineGraphic* l = f.add(LineTest::line({{0, 0}, {100, 40}, {200, 0}}, LineStyleElement::BezierLine));
    l->bezierPath();
    l->setControlPoint({120, 60}, {100, 40}, 2);
    const QList<QPointF> points = pointsOf(*l);
    l->flipHorizontally();
    EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{200, 0}, {100, 40}, {0, 0}}));
    EXPECT_TRUE(LineTest::near(l->controlPointAtIndex(2, {100, 40}), {80, 60}));
    l->flipHorizontally();
    EXPECT_EQ(pointsOf(*l), points);
    EXPECT_TRUE(LineTest::near(l->controlPointAtIndex(2, {100, 40}), {120, 60}));
    l->flipVertically();
    EXPECT_EQ(pointsOf(*l), (QList<QPointF>{{0, 40}, {100, 0}, {200, 40}}));

    const auto titles = [](QMenu& menu) {
        QStringList list;
        for (const QAction* item : menu.actions())
            list.append(item->text());
        return list;
    };
    QMenu nearTail;
    l->addContextualItemsToMenu(&nearTail, l->pointAtIndex(0) + QPointF(1, 1));
    EXPECT_EQ(titles(nearTail), (QStringList{"Tail Arrow", "Add Midpoint", "Remove Midpoints"}));
    // Removing goes to the canvas, which removes the midpoints of every selected line.
    EXPECT_EQ(MenuItem(nearTail.actions().last()).action(), QStringLiteral("removePointsAction:"));
    LineGraphic* straight = f.add(LineTest::line({{0, 300}, {200, 300}}));
    QMenu middle;
    straight->addContextualItemsToMenu(&middle, {100, 300});
    EXPECT_EQ(titles(middle), (QStringList{"Add Midpoint"}));
    middle.actions().first()->trigger();
    EXPECT_EQ(straight->pointCount(), 3);
}

// The handles as the canvas shows them: a shape's eight handles, the same shape turned, a Bézier
// line whose selected bend shows its control knobs (red tail, green head, blue bends), and the
// bar knob in the middle of an orthogonal line's bar.
TEST(LineTracking, PictureOfHandles)
{
    LineTrackingFixture f;
    LineTest::OutlineGraphic* plain = f.add(LineTest::shape(QRectF(20, 20, 80, 50)));
    LineTest::OutlineGraphic* turned = f.add(LineTest::shape(QRectF(140, 20, 80, 50)));
    turned->setRotation(30);
    LineGraphic* curve = f.add(LineTest::line({{20, 120}, {70, 170}, {120, 120}, {200, 150}}, LineStyleElement::BezierLine));
    curve->bezierPath();
    curve->setControlPoint({45, 170}, {70, 170}, 1);
    curve->setControlPoint({95, 170}, {70, 170}, 2);
    curve->resetPath();
    LineTest::OutlineGraphic* from = f.add(LineTest::shape(QRectF(260, 20, 60, 30), false, {{0, 0.5}}));
    LineTest::OutlineGraphic* to = f.add(LineTest::shape(QRectF(330, 140, 60, 30), false, {{0, -0.5}}));
    LineGraphic* routed = f.add(LineTest::line({{290, 50}, {360, 140}}, LineStyleElement::OrthogonalLine));
    LineTest::attachTail(routed, from, 1);
    LineTest::attachHead(routed, to, 1);
    routed->bezierPath();
    f.box->deleteGraphic();

    QImage image(QSize(820, 400), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    f.view.zoom = 2;
    f.view.drawing = &painter;
    for (Graphic* g : QList<Graphic*>{plain, turned, from, to, curve, routed})
        g->drawInView(&f.view);
    plain->drawHandlesInView(&f.view);
    turned->drawHandlesInView(&f.view);
    routed->drawHandlesInView(&f.view);
    f.view.knobs = {2};
    curve->drawHandlesInView(&f.view);
    painter.end();
    EXPECT_TRUE(TestSupport::matchesReferenceImage(image, TestSupport::dataPath(MORVANE_TEST_DATA, "handles.png")));

}
