// The pointer's cursor over a canvas with the selection tool, as the program sets it while the
// mouse moves and keys go up and down, delivered as the window system delivers them: resize
// cursors over the handles that follow the graphic's turn, rotate cursors with Ctrl held, the
// plain pointer elsewhere.
#include "TrackingWindowSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace CanvasTracking;

namespace {

QPointF handle(const Graphic& graphic, int knob)
{
    return graphic.knobTransform().map(Graphic::pointForKnob(knob));
}

Qt::CursorShape hover(TrackingWindow& w, QPointF canvasPoint)
{
    QTest::mouseMove(w.view, w.view->convertToWidget(canvasPoint).toPoint());
    return w.view->cursor().shape();
}

} // namespace

TEST(SelectionToolCursor, HandlesShowTheResizeCursorOfTheirDirectionAndCtrlTurnsThemToRotate)
{
    TrackingWindow w;
    QApplication::setActiveWindow(w.controller->window());
    ShapedGraphic* box = w.addRectangle(QRectF(200, 150, 120, 80));
    w.selection()->selectGraphic(box);
    w.settle();

    // Handles 1 to 8 from the top-left corner round the frame.
    const Qt::CursorShape resize[] = {Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
                                      Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor};
    for (int knob = 1; knob <= 8; ++knob)
        EXPECT_EQ(hover(w, handle(*box, knob)), resize[knob - 1]) << "handle " << knob;
    EXPECT_EQ(hover(w, QPointF(260, 190)), Qt::ArrowCursor) << "inside, away from the handles";

    // Ctrl held over a handle: the rotate cursor (a picture of its own); let go, the resize one.
    hover(w, handle(*box, 6));
    QTest::keyPress(w.view, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(w.view->cursor().shape(), Qt::BitmapCursor);
    QTest::keyRelease(w.view, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(w.view->cursor().shape(), Qt::SizeHorCursor);

    // Turned by 45 degrees, the top-left handle stands where a top handle would.
    box->setRotation(45);
    w.settle();
    EXPECT_EQ(hover(w, handle(*box, 1)), Qt::SizeVerCursor);

    // Without a selection there are no handles.
    w.selection()->clearSelection();
    w.settle();
    EXPECT_EQ(hover(w, handle(*box, 6)), Qt::ArrowCursor);
}
