#include "graphics/Group.h" // the canvas view keeps weak references to groups

#include "CanvasViewTestSupport.h"
#include "ShellTestSupport.h"

#include "tools/KMMagnetTool.h"

#include "graphics/ConnectionMagnet.h"
#include "guides/KMGenericGuide.h"

#include "AppKit/AnimationEffect.h"
#include "AppKit/ScriptedEventSource.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {
// The animation effects on screen now.
QList<QWidget*> effectWindows()
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(AnimationEffect::kWindowName) && window->isVisible())
            shown.append(window);
    return shown;
}

Ref<ConnectionMagnet> magnetAt(QPointF actual)
{
    Ref<ConnectionMagnet> magnet = makeRef<ConnectionMagnet>();
    magnet->setActualLocation(actual);
    return magnet;
}

struct MagnetFixture : ViewFixture {
    MagnetFixture()
    {
        view->setEventSource(&events);
        box = add(rectangle({100, 100, 200, 100}));
        document->undoManager()->removeAllActions();
    }
    ~MagnetFixture() { view->setEventSource(nullptr); }
    UndoManager* undo() const { return document->undoManager(); }
    QByteArray archive() const { return ShellTestSupport::undoableArchiveXML(*document); }
    Event at(EventType type, QPointF canvasPoint, ModifierFlags flags = {}) const
    {
        return Event::mouse(type, view->convertToWidget(canvasPoint), flags);
    }
    // A press at from dragged through the points; the last event (a release unless given) ends it.
    void press(QPointF from, const QList<QPointF>& through, ModifierFlags flags = {}, std::optional<Event> last = {})
    {
        for (QPointF point : through)
            events.addEvent(at(EventType::LeftMouseDragged, point, flags));
        events.addEvent(last ? *last : at(EventType::LeftMouseUp, through.isEmpty() ? from : through.last(), flags));
        tool.mouseDown(at(EventType::LeftMouseDown, from, flags), view);
        QCoreApplication::processEvents(); // the event's undo group closes
    }
    QList<QPointF> actualLocations() const
    {
        QList<QPointF> locations;
        for (const Ref<ConnectionMagnet>& magnet : box->magnets())
            locations.append(magnet->actualLocation());
        return locations;
    }

    ScriptedEventSource events;
    KMMagnetTool tool;
    ShapedGraphic* box = nullptr;
};
} // namespace

TEST(KMMagnetToolTest, SnapsToQuarterLinesAndToOtherMagnets)
{
    const QRectF frame(100, 100, 200, 100); // quarter lines x 100 150 200 250 300, y 100 125 150 175 200
    struct Case {
        const char* what;
        QPointF point;
        QList<QPointF> others;
        QPointF expected;
    };
    const QList<Case> cases{
        {"a quarter line exactly 4 away snaps", {204, 130}, {}, {200, 130}},
        {"beyond 4 nothing snaps", {220, 137.5}, {}, {220, 137.5}},
        {"a magnet as near as the line: the line wins", {202, 130}, {{204, 60}}, {200, 130}},
        {"a magnet 3 points aside, nearer than the line", {202.5, 130}, {{203, 60}}, {203, 130}},
        {"a magnet within 4 where no line is", {220, 137.5}, {{0, 140}}, {220, 140}},
    };
    for (const Case& c : cases) {
        QList<Ref<ConnectionMagnet>> magnets;
        for (QPointF other : c.others)
            magnets.append(magnetAt(other));
        magnets.append(magnetAt(c.point)); // the one being dragged, last
        EXPECT_EQ(KMMagnetTool::guidePointForMagnets(magnets, magnets.size() - 1, c.point, frame, nullptr), c.expected) << c.what;
    }
    // The dragged magnet itself is left out, wherever it is in the list.
    EXPECT_EQ(KMMagnetTool::guidePointForMagnets({magnetAt({202.5, 130}), magnetAt({203, 60})}, 0, {202.5, 130}, frame, nullptr),
              QPointF(203, 130));
    // A frame of no width or height has its edge as the only line on that axis.
    EXPECT_EQ(KMMagnetTool::guidePointForMagnets({}, -1, {103, 152}, QRectF(100, 100, 0, 0), nullptr), QPointF(100, 152));
    EXPECT_EQ(KMMagnetTool::guidePointForMagnets({}, -1, {103, 102}, QRectF(100, 100, 0, 0), nullptr), QPointF(100, 100));
    EXPECT_EQ(KMMagnetTool::guideDeltaForFrame(QRectF(100, 100, 0, 100), {90, 127}), QPointF(10, -2));
    // On the edge of a frame with no width: no division by the zero width.
    EXPECT_EQ(KMMagnetTool::guidePointForMagnets({}, -1, {100, 152}, QRectF(100, 100, 0, 100), nullptr), QPointF(100, 150));
}

TEST(KMMagnetToolTest, ShowsAGuideAcrossTheFrameOrFromThePartnerMagnet)
{
    MagnetFixture fixture;
    GraphicView* view = fixture.view;
    KMMagnetTool::guidePointForMagnets({magnetAt({150, 160})}, 0, {198, 160}, fixture.box->frame(), view);
    ASSERT_EQ(view->activeGuides().size(), 1); // x only: y 160 is 10 from the nearest line
    auto* across = dynamic_cast<KMGenericGuide*>(view->activeGuides().first().get());
    ASSERT_TRUE(across);
    EXPECT_EQ(across->startPoint(), QPointF(200, 100));
    EXPECT_EQ(across->endPoint(), QPointF(200, 200));

    KMMagnetTool::guidePointForMagnets({magnetAt({203, 60}), magnetAt({0, 0})}, 1, {202.5, 162}, fixture.box->frame(), view);
    ASSERT_EQ(view->activeGuides().size(), 1);
    auto* partner = dynamic_cast<KMGenericGuide*>(view->activeGuides().first().get());
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->startPoint(), QPointF(203, 60));
    EXPECT_EQ(partner->endPoint(), QPointF(203, 162));

    // A frame with no width still has its edge to snap to, and shows it.
    KMMagnetTool::guidePointForMagnets({}, -1, {100, 152}, QRectF(100, 100, 0, 100), view);
    ASSERT_EQ(view->activeGuides().size(), 2);
    auto* edge = dynamic_cast<KMGenericGuide*>(view->activeGuides().first().get());
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->startPoint(), QPointF(100, 100));
    EXPECT_EQ(edge->endPoint(), QPointF(100, 200));
}

TEST(KMMagnetToolTest, AddMoveAndDeleteAreOneUndoStepEach)
{
    MagnetFixture fixture;
    const QByteArray empty = fixture.archive();
    // A click on the top edge adds a magnet, dragged near the middle it snaps there.
    fixture.press({160, 100}, {{180, 101}, {197, 101}});
    ASSERT_EQ(fixture.actualLocations(), QList<QPointF>{QPointF(200, 100)});
    EXPECT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Add Magnet"));
    EXPECT_TRUE(fixture.view->activeGuides().isEmpty()); // gone with the drag
    const QByteArray added = fixture.archive();

    // Command drags without snapping.
    fixture.press({200, 100}, {{240, 100}, {262, 100}}, ModifierFlag::Command);
    ASSERT_EQ(fixture.actualLocations(), QList<QPointF>{QPointF(262, 100)});
    EXPECT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Move Magnet"));

    fixture.press({262, 100}, {}, ModifierFlag::Option);
    EXPECT_TRUE(fixture.actualLocations().isEmpty());
    EXPECT_EQ(fixture.undo()->undoActionName(), QStringLiteral("Delete Magnet"));
    // It went up in a 20-point puff of smoke where it was, which clears away by itself.
    const QList<QWidget*> puffs = effectWindows();
    ASSERT_EQ(puffs.size(), 1);
    const QPointF where = fixture.view->mapToGlobal(fixture.view->convertToWidget({262, 100}));
    EXPECT_LE((QRectF(puffs.first()->geometry()).center() - where).manhattanLength(), 1.0);
    EXPECT_GE(puffs.first()->width(), 20);
    EXPECT_TRUE(puffs.first()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(QTest::qWaitFor([] { return effectWindows().isEmpty(); }, 5000));

    fixture.undo()->undo();
    EXPECT_EQ(fixture.actualLocations(), QList<QPointF>{QPointF(262, 100)});
    fixture.undo()->undo();
    EXPECT_EQ(fixture.archive(), added);
    fixture.undo()->undo();
    EXPECT_EQ(fixture.archive(), empty);
    EXPECT_FALSE(fixture.undo()->canUndo());
}

TEST(KMMagnetToolTest, EscapeOrDeactivationRestoresTheMagnets)
{
    MagnetFixture fixture;
    fixture.press({160, 100}, {{180, 100}});
    fixture.undo()->removeAllActions();
    const QByteArray before = fixture.archive();
    for (EventType ending : {EventType::KeyDown, EventType::AppKitDefined}) {
        Event last = ending == EventType::KeyDown ? Event::key(EventType::KeyDown, EventKeys::Escape) : Event();
        fixture.press({180, 100}, {{240, 100}}, {}, last); // moving the magnet
        fixture.press({100, 160}, {{100, 130}}, {}, last); // a new one on the left edge
        EXPECT_EQ(fixture.archive(), before);
        EXPECT_FALSE(fixture.undo()->canUndo());
    }
    // Option on the outline, away from any magnet, does nothing.
    fixture.press({250, 200}, {}, ModifierFlag::Option);
    EXPECT_EQ(fixture.archive(), before);
}
