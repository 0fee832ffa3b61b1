// The selection tool's gestures in a document window, driven by scripted events: clicks select
// and toggle, drags move (held to one axis with Shift), rubber bands select what they touch,
// double clicks edit text, a shape dropped on a line becomes its label and the arrow keys nudge.
// Every gesture that changes the document leaves one undo step that restores its archive.
#include "TrackingWindowSupport.h"

#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "tools/KMModeController.h"
#include "tools/KMToolNotifications.h"
#include "tools/PasteboardHelper.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TableGroup.h"
#include "lines/KMLabelConnection.h"
#include "lines/LineGraphic.h"
#include "guides/KMManualGuide.h"
#include "text/TextArea.h"

#include "AppKit/ScriptedEventSource.h"
#include "AppKit/TextView.h"
#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

using CanvasTracking::TrackingWindow;


// The gesture left one undo step of that name; undoing it gives back the archive taken before.
void expectOneUndoStepRestoring(TrackingWindow& window, const QString& name, const QVariantMap& before)
{
    UndoManager* undo = window.undo();
    EXPECT_EQ(undo->undoActionName(), MorvaneUndoActionName(name));
    undo->undo();
    TrackingWindow::endOfEvent();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(window.archive(), before);
}

QPointF origin(const Graphic* graphic) { return graphic->bounds().topLeft(); }

} // namespace

TEST(GraphicViewTrackingTest, OnlyAnUpwardStepLeavesTheStillRectangleAtOnce)
{
    // The mouse-down point then closes in on the pointer by at most a unit: a move started by
    // the first step lags by that step, one started later by a unit on each axis.
    struct Case {
        QPointF firstStep;
        QPointF moved;
    } const cases[] = {
        {{0, -1}, {20, 31}}, {{-1, 0}, {19, 29}}, {{1, 0}, {19, 29}}, {{0, 1}, {19, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(c.firstStep.x()).arg(c.firstStep.y()).toStdString());
        TrackingWindow window;
        ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 60, 40));
        window.settle();
        const QVariantMap before = window.archive();
        const QPointF press(130, 120);
        window.gesture(press, {press + c.firstStep, press + QPointF(20, 30)});
        EXPECT_EQ(origin(shape), QPointF(100, 100) + c.moved);
        EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{shape});
        expectOneUndoStepRestoring(window, QStringLiteral("Move"), before);
    }
}

TEST(GraphicViewTrackingTest, AStepInsideTheStillRectangleIsAClick)
{
    TrackingWindow window;
    ShapedGraphic* a = window.addRectangle(QRectF(100, 100, 60, 40));
    ShapedGraphic* b = window.addRectangle(QRectF(300, 100, 60, 40));
    window.settle();
    window.gesture(QPointF(130, 120), {QPointF(131, 121)});
    EXPECT_EQ(origin(a), QPointF(100, 100));
    EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{a});
    EXPECT_FALSE(window.undo()->canUndo());
    // An upward unit starts a move, but the start point closes in on it: released there, nothing
    // moved and nothing is left to undo.
    window.gesture(QPointF(130, 120), {QPointF(130, 119)});
    EXPECT_EQ(origin(a), QPointF(100, 100));
    EXPECT_FALSE(window.undo()->canUndo());
    // Shift toggles: a second graphic joins, a second Shift-click takes it out again.
    window.click(QPointF(330, 120), ModifierFlag::Shift);
    EXPECT_EQ(window.view->selectedGraphics().size(), 2);
    window.click(QPointF(330, 120), ModifierFlag::Shift);
    EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{a});
    // A plain click on another graphic selects it alone; one on empty canvas clears.
    window.click(QPointF(330, 120));
    EXPECT_EQ(window.view->selectedGraphics(), QList<Graphic*>{b});
    window.click(QPointF(500, 400));
    EXPECT_TRUE(window.view->selectedGraphics().isEmpty());
    EXPECT_TRUE(window.view->maybeUseLastMouseClickForPaste());
    EXPECT_EQ(window.view->lastMouseClickLocation(), QPointF(500, 400));
}

TEST(GraphicViewTrackingTest, ShiftHoldsTheMoveToTheAxisItChoseUntilTheOtherLeadsByFifty)
{
    // Shift is pressed once the drag is under way (at the mouse-down it would toggle). The first
    // drag (60 right, 20 down) chooses the horizontal; the start point closes in by a unit on each
    // axis, so 110 down is 109 from it: 59 + 50 no longer beats 109 (a tie goes vertical).
    struct Case {
        qreal down;
        QPointF moved;
    } const cases[] = {{105, {59, 0}}, {110, {0, 109}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.down);
        TrackingWindow window;
        ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 60, 40));
        window.settle();
        const QVariantMap before = window.archive();
        const QPointF press(130, 120);
        for (QPointF to : {press + QPointF(60, 20), press + QPointF(60, c.down)})
            window.events.addEvent(window.mouse(EventType::LeftMouseDragged, to, ModifierFlag::Shift));
        window.events.addEvent(window.mouse(EventType::LeftMouseUp, press + QPointF(60, c.down), ModifierFlag::Shift));
        window.view->mouseDown(window.mouse(EventType::LeftMouseDown, press));
        TrackingWindow::endOfEvent();
        EXPECT_EQ(origin(shape), QPointF(100, 100) + c.moved);
        expectOneUndoStepRestoring(window, QStringLiteral("Move"), before);
    }
}

TEST(GraphicViewTrackingTest, RubberBandSelectsWhatItTouchesAndShiftToggles)
{
    TrackingWindow window;
    ShapedGraphic* a = window.addRectangle(QRectF(50, 50, 40, 40));
    ShapedGraphic* b = window.addRectangle(QRectF(150, 50, 40, 40));
    ShapedGraphic* c = window.addRectangle(QRectF(300, 300, 40, 40));
    window.settle();
    const auto selected = [&] {
        const QList<Graphic*> list = window.view->selectedGraphics();
        return QSet<Graphic*>(list.begin(), list.end());
    };
    window.gesture(QPointF(20, 20), {QPointF(100, 40), QPointF(160, 60)});
    EXPECT_EQ(selected(), (QSet<Graphic*>{a, b}));
    EXPECT_FALSE(window.view->maybeUseLastMouseClickForPaste());
    EXPECT_TRUE(window.view->rubberbandRect().isNull());
    // Shift flips what the band covers against the starting selection.
    window.gesture(QPointF(20, 20), {QPointF(70, 70)}, ModifierFlag::Shift);
    EXPECT_EQ(selected(), (QSet<Graphic*>{b}));
    window.gesture(QPointF(290, 290), {QPointF(310, 310)}, ModifierFlag::Shift);
    EXPECT_EQ(selected(), (QSet<Graphic*>{b, c}));
    // With Option only what the band encloses counts.
    window.gesture(QPointF(20, 20), {QPointF(170, 100)}, ModifierFlag::Option);
    EXPECT_EQ(selected(), (QSet<Graphic*>{a}));
    // A Shift-drag that starts on a graphic rubber-bands too, toggling; nothing moves.
    window.gesture(QPointF(170, 70), {QPointF(175, 75), QPointF(320, 320)}, ModifierFlag::Shift);
    EXPECT_EQ(selected(), (QSet<Graphic*>{a, b, c}));
    EXPECT_EQ(origin(b), QPointF(150, 50));
    EXPECT_FALSE(window.undo()->canUndo());
}

TEST(GraphicViewTrackingTest, ADoubleClickOnARectangleEditsItsText)
{
    TrackingWindow window;
    ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 120, 60));
    window.settle();
    window.click(QPointF(160, 130));
    window.gesture(QPointF(160, 130), {}, {}, 2);
    EXPECT_EQ(window.view->editingGraphic(), shape);
    auto* editor = dynamic_cast<TextView*>(window.view->editorView());
    ASSERT_NE(editor, nullptr);
    editor->insertText(QStringLiteral("Typed"));
    window.view->endEditing();
    ASSERT_NE(shape->textArea(), nullptr);
    EXPECT_EQ(shape->textArea()->contents()->string(), QStringLiteral("Typed"));
}

TEST(GraphicViewTrackingTest, AShapeDroppedOnALineBecomesItsLabel)
{
    for (ModifierFlags flags : {ModifierFlags(), ModifierFlags(ModifierFlag::Option)}) {
        SCOPED_TRACE(flags ? "Option held" : "no modifier");
        TrackingWindow window;
        LineGraphic* line = window.addLine(QPointF(100, 300), QPointF(500, 300));
        line->setAllowShapesToBecomeLabels(true);
        ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 40, 20));
        window.settle();
        window.click(QPointF(120, 110));
        window.undo()->removeAllActions();
        const QVariantMap before = window.archive();
        const QPointF press(120, 110);
        window.events.addEvent(window.mouse(EventType::LeftMouseDragged, press + QPointF(0, -5), flags));
        window.events.addEvent(window.mouse(EventType::LeftMouseDragged, QPointF(250, 296), flags));
        window.events.addEvent(window.mouse(EventType::LeftMouseUp, QPointF(250, 296), flags));
        window.view->mouseDown(window.mouse(EventType::LeftMouseDown, press));
        TrackingWindow::endOfEvent();
        EXPECT_EQ(window.view->targetGraphic(), nullptr);
        if (flags) {
            // Moved freely with the mouse (lagging by the unit the start point closed in by), its
            // middle caught by the smart guide through the middle of the line's frame just below.
            EXPECT_FALSE(shape->isLineLabel());
            EXPECT_EQ(shape->center(), QPointF(250, line->frame().center().y()));
        } else {
            ASSERT_TRUE(shape->isLineLabel());
            EXPECT_EQ(shape->labelConnectionLine(), line);
            EXPECT_NEAR(shape->center().y(), 300, 0.01);
            EXPECT_NEAR(shape->labelConnection()->position(), (shape->center().x() - 100) / 400, 0.01);
        }
        expectOneUndoStepRestoring(window, QStringLiteral("Move"), before);
    }
}

// Several graphics moved together: the line joining one of them to a graphic left behind follows
// it, the selection's frame follows them, and the move is one undo step.
TEST(GraphicViewTrackingTest, SeveralGraphicsMoveTogetherWithTheirLinesAndFrameAsOneStep)
{
    TrackingWindow window;
    ShapedGraphic* a = window.addRectangle(QRectF(100, 100, 60, 40));
    ShapedGraphic* b = window.addRectangle(QRectF(200, 100, 60, 40));
    ShapedGraphic* left = window.addRectangle(QRectF(100, 400, 60, 40));
    LineGraphic* line = window.addLine(a->bounds().center(), left->bounds().center());
    line->setTail(a->newConnectionAtPoint(QPointF(), 0));
    line->setHead(left->newConnectionAtPoint(QPointF(), 0));
    window.settle();
    window.click(QPointF(130, 120));
    window.click(QPointF(230, 120), ModifierFlag::Shift);
    ASSERT_EQ(window.selection()->count(), 2);
    window.undo()->removeAllActions();
    const QVariantMap before = window.archive();
    const QRectF lineBefore = line->bounds();
    const QPointF press(130, 120);
    window.gesture(press, {press + QPointF(0, -1), press + QPointF(37, -11), press + QPointF(83, -42)});
    const QPointF moved = origin(a) - QPointF(100, 100);
    EXPECT_GT(moved.x(), 70);
    EXPECT_LT(moved.y(), -30);
    EXPECT_EQ(origin(b), QPointF(200, 100) + moved);
    EXPECT_EQ(origin(left), QPointF(100, 400));
    // The line leaves the moved graphic's outline where it now stands.
    EXPECT_NE(line->bounds(), lineBefore);
    EXPECT_TRUE(a->bounds().adjusted(-1, -1, 1, 1).contains(line->pointAtIndex(0))) << line->pointAtIndex(0).x();
    EXPECT_EQ(window.view->virtualGroup()->bounds(), a->bounds().united(b->bounds()));
    expectOneUndoStepRestoring(window, QStringLiteral("Move"), before);
}

TEST(GraphicViewTrackingTest, ArrowKeysNudgeByADevicePixelOrAGridStep)
{
    // Grid spacing 10; the alternate key (Shift) swaps the two steps.
    struct Case {
        double zoom;
        bool grid;
        bool shift;
        qreal step;
    } const cases[] = {
        {1, false, false, 1}, {1, false, true, 10}, {1, true, false, 10}, {1, true, true, 1},
        {2, false, false, 0.5}, {2, false, true, 10}, {2, true, false, 10}, {2, true, true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("zoom %1 grid %2 shift %3").arg(c.zoom).arg(c.grid).arg(c.shift).toStdString());
        TrackingWindow window;
        window.view->setZoom(c.zoom);
        window.canvas()->gridInfo()->setGridSpacing(10);
        window.canvas()->gridInfo()->setSnapsToGrid(c.grid);
        ShapedGraphic* shape = window.addRectangle(QRectF(200, 200, 40, 40));
        window.selection()->selectGraphic(shape);
        window.settle();
        const QVariantMap before = window.archive();
        const ModifierFlags flags = c.shift ? ModifierFlags(ModifierFlag::Shift) : ModifierFlags();
        window.key(EventKeys::RightArrow, flags);
        EXPECT_EQ(origin(shape), QPointF(200 + c.step, 200));
        expectOneUndoStepRestoring(window, QStringLiteral("Nudge"), before);
        window.key(EventKeys::UpArrow, flags);
        window.key(EventKeys::LeftArrow, flags);
        window.key(EventKeys::DownArrow, flags);
        window.key(EventKeys::DownArrow, flags);
        EXPECT_EQ(origin(shape), QPointF(200 - c.step, 200 + c.step));
    }
}

TEST(GraphicViewTrackingTest, ANudgedLabelStaysOnItsLineWithinFortyPoints)
{
    TrackingWindow window;
    SolidGraphic* label = window.addSelectedLabelAtMiddle();
    KMLabelConnection* connection = label->labelConnection();
    ASSERT_NE(connection, nullptr);
    window.view->moveSelectedGraphicsByPoint(QPointF(40, 0)); // a tenth of the line
    EXPECT_NEAR(connection->position(), 0.6, 1e-5);
    window.view->moveSelectedGraphicsByPoint(QPointF(1000, -30));
    EXPECT_EQ(connection->position(), 1.0f);
    EXPECT_EQ(connection->offset(), 30.0f);
    window.view->moveSelectedGraphicsByPoint(QPointF(-2000, -30));
    EXPECT_EQ(connection->position(), 0.0f);
    EXPECT_EQ(connection->offset(), 40.0f);
    window.view->moveSelectedGraphicsByPoint(QPointF(0, 200));
    EXPECT_EQ(connection->offset(), -40.0f);
}

TEST(GraphicViewTrackingTest, ScrollingToGraphicsKeepsAMarginAndNeverJumpsAlongAnOverlappingAxis)
{
    TrackingWindow window;
    GraphicView* view = window.view;
    view->setCanvasSize(QSizeF(3000, 3000));
    view->checkCanvasSize();
    const QRectF visible = view->visibleRect();
    ASSERT_FALSE(visible.isEmpty());
    // Below the visible area: scrolled up into view with 10 points to spare.
    view->scrollGraphicsRectToVisible(QRectF(visible.left() + 10, visible.bottom() + 100, 20, 20));
    EXPECT_NEAR(view->visibleRect().bottom(), visible.bottom() + 130, 1);
    EXPECT_NEAR(view->visibleRect().left(), visible.left(), 1);
    // Wider than the view and overlapping it: no horizontal move, only the vertical one.
    const QRectF now = view->visibleRect();
    view->scrollGraphicsRectToVisible(QRectF(now.left() + 50, now.bottom() + 40, now.width() * 2, 10));
    EXPECT_NEAR(view->visibleRect().left(), now.left(), 1);
    EXPECT_GT(view->visibleRect().bottom(), now.bottom());
}

TEST(GraphicViewTrackingTest, ADraggedLabelSlidesAlongItsLineAndLeavesItWhenFarAway)
{
    struct Case {
        QPointF to;
        bool staysOnLine;
    } const cases[] = {{{400, 310}, true}, {{400, 500}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staysOnLine ? "slides" : "leaves");
        TrackingWindow window;
        SolidGraphic* label = window.addSelectedLabelAtMiddle();
        const QVariantMap before = window.archive();
        const QPointF press = label->center();
        // Once off its line the label moves freely from the next event on.
        window.gesture(press, {press + QPointF(0, -1), c.to, c.to + QPointF(0, 1)});
        if (c.staysOnLine) {
            ASSERT_TRUE(label->isLineLabel());
            EXPECT_NEAR(label->labelConnection()->position(), 0.75, 0.01);
            EXPECT_NEAR(label->center().x(), 400, 1);
        } else {
            EXPECT_FALSE(label->isLineLabel());
            // Lagging by the start's unit; its frame lands on a whole pixel.
            EXPECT_NEAR(label->center().x(), c.to.x(), 1);
            EXPECT_NEAR(label->center().y(), c.to.y() + 2, 1);
        }
        window.undo()->undo();
        TrackingWindow::endOfEvent();
        EXPECT_FALSE(window.undo()->canUndo());
        EXPECT_EQ(window.archive(), before);
    }
}

TEST(GraphicViewTrackingTest, OptionDragsACopyOfTheSelectionOrOfTheGraphicUnderTheMouse)
{
    // From a selected graphic the whole selection goes, in canvas order; from another graphic
    // only that one. A press released in place drags nothing, and the document never changes.
    struct Case {
        const char* name;
        QPointF press;
        QList<QPointF> through;
        qsizetype dragged; // graphics on the drag's pasteboard; 0: no drag
    } const cases[] = {
        {"selection", {130, 120}, {{140, 130}}, 2},
        {"unselected graphic", {530, 120}, {{540, 130}}, 1},
        {"released in place", {130, 120}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingWindow window;
        ShapedGraphic* a = window.addRectangle(QRectF(100, 100, 60, 40));
        ShapedGraphic* b = window.addRectangle(QRectF(300, 100, 60, 40));
        window.addRectangle(QRectF(500, 100, 60, 40));
        window.selection()->selectGraphics({b, a});
        window.settle();
        const QVariantMap before = window.archive();
        window.gesture(c.press, c.through, ModifierFlag::Option);
        ASSERT_EQ(window.events.drags().size(), c.dragged ? 1 : 0);
        if (c.dragged) {
            const ScriptedEventSource::Drag& drag = window.events.drags().first();
            const auto graphics = PasteboardHelper::pasteboardGraphics(drag.pasteboard, window.canvas());
            ASSERT_TRUE(graphics);
            EXPECT_EQ(graphics->size(), c.dragged);
            EXPECT_FALSE(drag.pasteboard.dataForType(Pasteboard::PDFType).isEmpty());
            // A half-transparent picture held where it was pressed (60 × 40 shapes at 100 %).
            EXPECT_FALSE(drag.image.isNull());
            EXPECT_LT(qAlpha(drag.image.pixel(drag.hotSpot)), 255);
        }
        EXPECT_EQ(window.archive(), before);
        EXPECT_FALSE(window.undo()->canUndo());
        EXPECT_EQ(window.view->selectedGraphics().size(), 2);
    }
}

TEST(GraphicViewTrackingTest, AShiftClickOnACellOfTheOpenTableSelectsTheBlockFromTheLastCell)
{
    // A 3 × 3 table of 50 × 30 cells at (100, 100); a second click on it opens it at a cell.
    TrackingWindow window;
    QList<Graphic*> cells;
    for (int i = 0; i < 9; ++i) {
        Ref<ShapedGraphic> cell = Graphic::create<ShapedGraphic>();
        cell->reallySetBounds(QRectF(100 + (i % 3) * 50, 100 + (i / 3) * 30, 50, 30));
        cells.append(cell.get());
        window.canvas()->addGraphicToFirstVisibleUnlockedLayer(cell);
    }
    const Ref<TableGroup> table = TableGroup::tableWithGraphics(cells, 3, 3); // takes the cells' place
    ASSERT_TRUE(table);
    window.settle();
    const auto cellCentre = [&](int row, int column) { return QPointF(125 + column * 50, 115 + row * 30); };
    window.click(cellCentre(2, 2));
    window.click(cellCentre(2, 2));
    ASSERT_EQ(window.view->selectedGraphics(), QList<Graphic*>{table->graphicAtRow(2, 2)});
    window.click(cellCentre(1, 0), ModifierFlag::Shift);
    QList<Graphic*> expected;
    for (int row = 1; row <= 2; ++row)
        for (int column = 0; column <= 2; ++column)
            expected.append(table->graphicAtRow(row, column));
    QList<Graphic*> selected = window.view->selectedGraphics();
    std::sort(selected.begin(), selected.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(window.view->innermostOpenGroup(), table.get());
}

// The event loop turns while a gesture waits for each of its events (the script turns it as the
// program's source does): however many events a drag takes, it is one undo step, named for what
// it did, that puts the document back.
TEST(GraphicViewTrackingTest, AGestureOfManyEventsIsOneUndoStep)
{
    constexpr int kSteps = 10;
    // From a point through kSteps steps to another, the first step small so that the press
    // leaves the still rectangle upwards at once.
    const auto path = [](QPointF from, QPointF to) {
        QList<QPointF> points{from + QPointF(0, -1)};
        for (int step = 1; step <= kSteps; ++step)
            points.append(from + (to - from) * step / kSteps);
        return points;
    };
    // Two shapes joined by a line that carries a label; the first shape selected.
    const auto labelledLine = [](TrackingWindow& window) {
        ShapedGraphic* a = window.addRectangle(QRectF(100, 100, 60, 40));
        ShapedGraphic* b = window.addRectangle(QRectF(400, 300, 60, 40));
        LineGraphic* line = window.addLine(a->bounds().center(), b->bounds().center());
        line->setTail(a->newConnectionAtPoint(QPointF(), 0));
        line->setHead(b->newConnectionAtPoint(QPointF(), 0));
        Ref<SolidGraphic> label = line->createLabel(0.5f);
        window.canvas()->addGraphicToFirstVisibleUnlockedLayer(label);
        window.settle();
        window.click(a->bounds().center());
        window.forgetUndo();
        return std::pair<ShapedGraphic*, SolidGraphic*>(a, label.get());
    };
    struct Case {
        const char* name;
        const char* undoName; // null: not checked
        std::function<std::function<void()>(TrackingWindow&)> prepare; // returns the check after the gesture
        std::function<void(TrackingWindow&)> gesture;
    };
    const Case cases[] = {
        {"moving a shape whose line carries a label", "Move",
         [&](TrackingWindow& window) -> std::function<void()> {
             SolidGraphic* label = labelledLine(window).second;
             return [label] { EXPECT_TRUE(label->isLineLabel()); };
         },
         [&](TrackingWindow& window) { window.gesture(QPointF(130, 120), path(QPointF(130, 120), QPointF(180, 220))); }},
        {"resizing a shape whose line carries a label", "Resize",
         [&](TrackingWindow& window) -> std::function<void()> {
             SolidGraphic* label = labelledLine(window).second;
             return [label] { EXPECT_TRUE(label->isLineLabel()); };
         },
         [&](TrackingWindow& window) { window.gesture(QPointF(160, 140), path(QPointF(160, 140), QPointF(230, 200))); }},
        {"sliding a label along its line", "Move",
         [](TrackingWindow& window) -> std::function<void()> {
             window.addSelectedLabelAtMiddle();
             return [] {};
         },
         [&](TrackingWindow& window) { window.gesture(QPointF(300, 300), path(QPointF(300, 300), QPointF(420, 305))); }},
        {"dropping a shape on a line", "Move",
         [](TrackingWindow& window) -> std::function<void()> {
             LineGraphic* line = window.addLine(QPointF(100, 300), QPointF(500, 300));
             line->setAllowShapesToBecomeLabels(true);
             ShapedGraphic* shape = window.addRectangle(QRectF(100, 100, 40, 20));
             window.settle();
             window.click(QPointF(120, 110));
             window.forgetUndo();
             return [shape] { EXPECT_TRUE(shape->isLineLabel()); };
         },
         [&](TrackingWindow& window) { window.gesture(QPointF(120, 110), path(QPointF(120, 110), QPointF(250, 296))); }},
        {"dragging a ruler guide", "Move Guide",
         [](TrackingWindow& window) -> std::function<void()> {
             const auto guide = makeRef<KMManualGuide>(100, true);
             window.canvas()->addVerticalGuide(guide.get());
             window.settle();
             return [guide] { EXPECT_EQ(guide->position(), 150); };
         },
         [&](TrackingWindow& window) { window.gesture(QPointF(100, 200), path(QPointF(100, 200), QPointF(150, 210))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingWindow window;
        const std::function<void()> check = c.prepare(window);
        const QVariantMap before = window.archive();
        c.gesture(window);
        check();
        ASSERT_TRUE(window.undo()->canUndo());
        EXPECT_FALSE(window.undo()->undoActionName().isEmpty());
        if (c.undoName) {
            EXPECT_EQ(window.undo()->undoActionName(), MorvaneUndoActionName(QString::fromLatin1(c.undoName)));
        }
        window.undo()->undo();
        TrackingWindow::endOfEvent();
        EXPECT_FALSE(window.undo()->canUndo()) << "left: " << window.undo()->undoActionName().toStdString();
        EXPECT_EQ(window.archive(), before);
    }
}

// Each graphic a drag changes is redisplayed on its own as the move ends: asking the selection
// whether it holds several graphics must not walk all of it each time, or the end of a drag of
// thousands takes seconds. The whole drag walks it a fixed number of times, far below one per
// graphic.
TEST(GraphicViewTrackingTest, DraggingManySelectedGraphicsWalksTheSelectionAFixedNumberOfTimes)
{
    constexpr int kShapes = 160;
    constexpr quint64 kMostWalks = 60;
    TrackingWindow window;
    QList<ShapedGraphic*> shapes;
    for (int k = 0; k < kShapes; ++k)
        shapes.append(window.addRectangle(QRectF(20 + (k % 16) * 45, 20 + (k / 16) * 45, 30, 20)));
    QList<LineGraphic*> lines;
    for (int k = 0; k + 1 < kShapes; k += 2) {
        LineGraphic* line = window.addLine(shapes[k]->bounds().center(), shapes[k + 1]->bounds().center());
        line->setTail(shapes[k]->newConnectionAtPoint(QPointF(), 0));
        line->setHead(shapes[k + 1]->newConnectionAtPoint(QPointF(), 0));
        lines.append(line);
    }
    window.view->selectAll();
    window.settle();
    ASSERT_EQ(window.selection()->count(), kShapes + kShapes / 2);
    const QPointF press = shapes[17]->bounds().center();
    const QPointF origin = shapes.first()->bounds().topLeft();
    // The lines move along whole with their ends: routed at the end, as if routed at every step.
    QList<QRectF> lineAreas;
    for (LineGraphic* line : lines)
        lineAreas.append(line->drawingBounds());

    const quint64 before = window.selection()->walkCount();
    window.gesture(press, {press + QPointF(5, 0), press + QPointF(10, 3), press + QPointF(12, 4)});
    const quint64 walks = window.selection()->walkCount() - before;

    // The start point closes in by a unit along x, where the first drag went.
    const QPointF step = shapes.first()->bounds().topLeft() - origin;
    EXPECT_EQ(step, QPointF(11, 4));
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QRectF moved = lineAreas[k].translated(step);
        const QRectF area = lines[k]->drawingBounds();
        EXPECT_NEAR(area.left(), moved.left(), 1e-3) << k;
        EXPECT_NEAR(area.top(), moved.top(), 1e-3) << k;
        EXPECT_NEAR(area.width(), moved.width(), 1e-3) << k;
        EXPECT_NEAR(area.height(), moved.height(), 1e-3) << k;
    }
    EXPECT_EQ(window.selection()->count(), kShapes + kShapes / 2);
    EXPECT_LE(walks, kMostWalks);
}
