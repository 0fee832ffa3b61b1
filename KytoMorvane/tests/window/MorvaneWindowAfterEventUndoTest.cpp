// What the document window does once an event is handled (checking the canvas's size against its
// graphics, fitting the background to it, the status bar's texts and style tray) belongs to the
// user's step that caused it, and never to an undo or a redo: a knob drag of a line's end off a
// shape, and a text typed into a shape, in a window with both sidebars shown, undo in one step
// and redo to where the step ended, however often the event loop turns meanwhile.
#include "../canvas/TrackingWindowSupport.h"

#include "window/KMMainSplitView.h"

#include "graphics/Connection.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "Foundation/PropertyList.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using CanvasTracking::TrackingWindow;

// A press on from, dragged in steps to to, released there; the loop turns between steps and after.
void dragInSteps(TrackingWindow& window, QPointF from, QPointF to, int steps)
{
    QList<QPointF> path;
    for (int step = 1; step <= steps; ++step)
        path.append(from + (to - from) * step / steps);
    window.gesture(from, path);
    for (int turn = 0; turn < 3; ++turn)
        TrackingWindow::endOfEvent();
}

// The window of these tests: both sidebars shown, as a new user's window has them.
void showBothSidebars(TrackingWindow& window)
{
    window.controller->setIsShowingSidebar(true);
    window.controller->setIsShowingOutlineSidebar(true);
    window.controller->mainSplitView()->finishAnimation();
}

// Empty when the archives are alike, else the first line of their XML forms that differs.
std::string firstDifference(const QVariantMap& expected, const QVariantMap& actual)
{
    const QList<QByteArray> a = PropertyList::writeXML(expected).split('\n');
    const QList<QByteArray> b = PropertyList::writeXML(actual).split('\n');
    for (qsizetype line = 0; line < std::max(a.size(), b.size()); ++line)
        if (a.value(line) != b.value(line))
            return "line " + std::to_string(line + 1) + ": " + a.value(line).trimmed().toStdString() + " | " +
                   b.value(line).trimmed().toStdString();
    return {};
}

} // namespace

TEST(MorvaneWindowAfterEventUndoTest, ALineEndDraggedOffAShapeUndoesAndRedoesAsOneStep)
{
    struct Case {
        const char* name;
        QPointF to; // where the head is dragged (canvas points)
    };
    // Within the page, and past its edge, where the canvas grows to take the line in.
    const Case cases[] = {
        {"within the page", QPointF(300, 420)},
        {"past the page's edge", QPointF(900, 1400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackingWindow window;
        showBothSidebars(window);
        ShapedGraphic* shape = window.addRectangle(QRectF(400, 100, 80, 60));
        LineGraphic* line = window.addLine(QPointF(100, 300), shape->bounds().center());
        line->setHead(shape->newConnectionAtPoint(QPointF(), 0));
        window.settle();
        window.selection()->selectGraphic(line);
        window.settle();
        ASSERT_EQ(line->headGraphic(), shape);

        const QVariantMap before = window.archive();
        const QPointF head = line->pointAtIndex(line->pointCount() - 1);
        dragInSteps(window, head, c.to, 6);
        ASSERT_EQ(line->headGraphic(), nullptr);
        const QVariantMap after = window.archive();
        const QPointF dropped = line->pointAtIndex(line->pointCount() - 1);
        EXPECT_NE(dropped, head);

        UndoManager* undo = window.undo();
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        TrackingWindow::endOfEvent();
        EXPECT_FALSE(undo->canUndo()) << "left: " << undo->undoActionName().toStdString();
        EXPECT_EQ(line->headGraphic(), shape);
        EXPECT_EQ(firstDifference(before, window.archive()), "");

        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        TrackingWindow::endOfEvent();
        EXPECT_FALSE(undo->canRedo());
        EXPECT_EQ(line->headGraphic(), nullptr);
        EXPECT_EQ(line->pointAtIndex(line->pointCount() - 1), dropped);
        EXPECT_EQ(firstDifference(after, window.archive()), "");

        // And once more, as a user going back and forth does.
        undo->undo();
        TrackingWindow::endOfEvent();
        EXPECT_EQ(firstDifference(before, window.archive()), "");
        undo->redo();
        TrackingWindow::endOfEvent();
        EXPECT_EQ(firstDifference(after, window.archive()), "");
    }
}

TEST(MorvaneWindowAfterEventUndoTest, TextTypedIntoAShapeUndoesAndRedoesAsOneStep)
{
    TrackingWindow window;
    showBothSidebars(window);
    ShapedGraphic* shape = window.addRectangle(QRectF(200, 150, 120, 60));
    window.settle();
    const QVariantMap before = window.archive();
    const auto text = [shape] { return shape->textArea() ? shape->textArea()->contents()->string() : QString(); };

    // A double click edits the text; keys go where Qt gives the focus; Escape ends the editing.
    window.gesture(shape->bounds().center(), {}, {}, 1);
    window.gesture(shape->bounds().center(), {}, {}, 2);
    ASSERT_EQ(window.view->editingGraphic(), shape);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Start"));
    TrackingWindow::endOfEvent();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    for (int turn = 0; turn < 3; ++turn)
        TrackingWindow::endOfEvent();
    ASSERT_EQ(window.view->editingGraphic(), nullptr);
    ASSERT_EQ(text(), QStringLiteral("Start"));
    const QVariantMap after = window.archive();

    // Undo and Redo as the Edit menu gives them, the event loop turning after each.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first undo and redo" : "once more");
        window.document->documentUndo();
        for (int turn = 0; turn < 3; ++turn)
            TrackingWindow::endOfEvent();
        EXPECT_EQ(text(), QString());
        EXPECT_EQ(firstDifference(before, window.archive()), "");
        ASSERT_TRUE(window.undo()->canRedo()) << "the redo was lost after the undo";
        window.document->documentRedo();
        for (int turn = 0; turn < 3; ++turn)
            TrackingWindow::endOfEvent();
        EXPECT_EQ(text(), QStringLiteral("Start"));
        EXPECT_EQ(firstDifference(after, window.archive()), "");
    }
}
