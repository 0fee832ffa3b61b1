// The keys the canvas view handles itself, pressed as real key events on a shown window: what
// each does to the selection, the text editor, the positions and the scroll position, and the
// repeats of a held arrow key that are dropped once the key comes up.
#include "TrackingWindowSupport.h"

#include "window/ZoomScrollView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasTracking;

namespace {

QPointF topLeftOf(Graphic* graphic) { return graphic->bounds().topLeft(); }

// Two shapes with text: a selected one at (200, 200), and one above and to the right of it
// that comes first in reading order.
struct KeyWindow : TrackingWindow {
    KeyWindow()
    {
        canvas()->gridInfo()->setGridSpacing(10);
        selected = addRectangle(QRectF(200, 200, 40, 40));
        upper = addRectangle(QRectF(400, 100, 40, 40));
        selection()->selectGraphic(selected);
        settle();
    }
    ShapedGraphic* selected;
    ShapedGraphic* upper;
};

} // namespace

TEST(GraphicViewKeysTest, KeyTableThroughRealKeyEvents)
{
    using Check = std::function<void(KeyWindow&, int scrollBefore)>;
    const auto movedTo = [](QPointF where) -> Check {
        return [where](KeyWindow& w, int) {
            EXPECT_EQ(topLeftOf(w.selected), where);
            EXPECT_TRUE(w.selection()->graphicIsSelected(w.selected));
        };
    };
    const auto edits = [](bool upper) -> Check {
        return [upper](KeyWindow& w, int) {
            EXPECT_EQ(w.view->editingGraphic(), upper ? static_cast<Graphic*>(w.upper) : w.selected);
        };
    };
    const Check deleted = [](KeyWindow& w, int) {
        EXPECT_EQ(w.selected->layer(), nullptr);
        EXPECT_EQ(w.selection()->count(), 0);
    };
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Check check;
    } cases[] = {
        {"Escape clears the selection", Qt::Key_Escape, Qt::NoModifier,
         [](KeyWindow& w, int) { EXPECT_EQ(w.selection()->count(), 0); }},
        {"Return edits the selection's text", Qt::Key_Return, Qt::NoModifier, edits(false)},
        {"Enter edits the selection's text", Qt::Key_Enter, Qt::KeypadModifier, edits(false)},
        {"Tab edits the first text in reading order", Qt::Key_Tab, Qt::NoModifier, edits(true)},
        {"Shift-Tab edits the last text", Qt::Key_Backtab, Qt::ShiftModifier, edits(false)},
        {"Right moves one device pixel", Qt::Key_Right, Qt::NoModifier, movedTo(QPointF(201, 200))},
        {"Left moves one device pixel", Qt::Key_Left, Qt::NoModifier, movedTo(QPointF(199, 200))},
        {"Up moves one device pixel", Qt::Key_Up, Qt::NoModifier, movedTo(QPointF(200, 199))},
        {"Down moves one device pixel", Qt::Key_Down, Qt::NoModifier, movedTo(QPointF(200, 201))},
        {"Shift-Right moves a grid step", Qt::Key_Right, Qt::ShiftModifier, movedTo(QPointF(210, 200))},
        {"Option-Down moves a grid step", Qt::Key_Down, Qt::AltModifier, movedTo(QPointF(200, 210))},
        {"Delete (backspace) deletes", Qt::Key_Backspace, Qt::NoModifier, deleted},
        {"Forward delete deletes", Qt::Key_Delete, Qt::NoModifier, deleted},
        {"Page Down scrolls a page down", Qt::Key_PageDown, Qt::NoModifier,
         [](KeyWindow& w, int before) {
             EXPECT_GT(w.view->enclosingScrollView()->verticalScrollBar()->value(), before);
         }},
        {"F13 does nothing", Qt::Key_F13, Qt::NoModifier, movedTo(QPointF(200, 200))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyWindow window;
        QScrollBar* vertical = window.view->enclosingScrollView()->verticalScrollBar();
        ASSERT_GT(vertical->maximum(), 0); // the canvas is taller than the window
        const int before = vertical->value();
        QTest::keyClick(window.view, c.key, c.modifiers);
        KeyWindow::endOfEvent();
        c.check(window, before);
        window.view->endEditing();
    }
}

TEST(GraphicViewKeysTest, ReleasingAHeldArrowDropsTheRepeatsStillQueued)
{
    KeyWindow window;
    Event repeat = Event::key(EventType::KeyDown, EventKeys::RightArrow);
    repeat.isARepeat = true;
    window.events.addEvents({repeat, repeat, repeat, Event::key(EventType::KeyUp, EventKeys::RightArrow)});
    window.key(EventKeys::RightArrow, {}, true);
    EXPECT_EQ(topLeftOf(window.selected), QPointF(201, 200)); // the repeat handled, no more
    const std::optional<Event> next = window.events.nextEventMatchingMask(EventMasks::Any, EventSource::distantPast);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->type, EventType::KeyUp); // the queued repeats are gone, the key-up stays
}
