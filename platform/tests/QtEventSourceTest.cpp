/*
 * Checks how QtEventSource turns the Qt events of one widget into Event values that a nested loop
 * asks for by mask and deadline. The input tests post synthetic mouse and key events, which wait
 * in Qt's queue until the source or processEvents runs the loop, and then pull them with
 * nextEventMatchingMask. What the loop leaves unread counts too: when the source is destroyed,
 * leftover input goes back to the widgets, so several tests end the source first, process events
 * and then look at what the handlers got. CountingView records those deliveries.
 */
#include "AppKit/QtEventSource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace QtEventSourceTestDetail {

// A view that counts the mouse input its own handlers get, and notes the kinds in order.
class CountingView : public QWidget {
public:
    // Key presses are left out of this count. A double click that is not overridden does count, as
    // a press, because QWidget's default double-click handler calls mousePressEvent.
    int mouseEvents = 0;
    QList<QEvent::Type> seen;

protected:
    void mousePressEvent(QMouseEvent*) override { note(QEvent::MouseButtonPress); }
    void mouseMoveEvent(QMouseEvent*) override { note(QEvent::MouseMove); }
    void mouseReleaseEvent(QMouseEvent*) override { note(QEvent::MouseButtonRelease); }
    // Any key but L is noted as None, so comparing the whole list also catches a wrong key being
    // delivered.
    void keyPressEvent(QKeyEvent* event) override { seen.append(event->key() == Qt::Key_L ? QEvent::KeyPress : QEvent::None); }

private:
    void note(QEvent::Type type)
    {
        ++mouseEvents;
        seen.append(type);
    }
};

// Qt takes ownership of the posted event and deletes it after delivery. Here button is the one
// that changed and buttons is the state after the change, so a press names the button in both, a
// release only in button, and a move only in buttons.
void postMouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {})
{
    QCoreApplication::postEvent(view, new QMouseEvent(type, at, view->mapToGlobal(at), button, buttons, modifiers));
}

// Without text the event carries only a key code, as for the arrow key below, and the source has
// to derive the character from that code.
void postKey(QWidget* view, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {},
             const QString& text = {})
{
    QCoreApplication::postEvent(view, new QKeyEvent(type, key, modifiers, text));
}

// A generous upper bound, so that a broken source fails instead of hanging.
double bound(const EventSource& source)
{
    return source.currentTime() + 30.0;
}

} // namespace QtEventSourceTestDetail

using namespace QtEventSourceTestDetail;

TEST(QtEventSource, CollectsTheViewsMouseInputWhileTheLoopWaits)
{
    CountingView view;
    view.resize(200, 100);
    // Held by pointer so that the test can end the source while the view lives on and check what
    // is restored.
    auto source = std::make_unique<QtEventSource>(&view);
    // Qt sends moves without a pressed button only to widgets that track the mouse, so the source
    // has to switch tracking on and, as checked below, off again.
    EXPECT_TRUE(view.hasMouseTracking());
    // Input that comes while the nested loop waits.
    QTimer::singleShot(20, &view, [&view] {
        postMouse(&view, QEvent::MouseMove, {10, 20}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        postMouse(&view, QEvent::MouseMove, {30, 40}, Qt::NoButton, Qt::NoButton);
        postMouse(&view, QEvent::MouseButtonRelease, {30, 40}, Qt::LeftButton, Qt::NoButton);
    });

    // MouseMoved is left out on purpose: the search for the release has to step over the second
    // move without losing it.
    const EventMask mask = EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp;
    auto drag = source->nextEventMatchingMask(mask, bound(*source));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->type, EventType::LeftMouseDragged);
    EXPECT_EQ(drag->locationInView, QPointF(10, 20));
    // The view has no parent and so is its own window, which makes both locations equal.
    EXPECT_EQ(drag->locationInWindow, QPointF(10, 20));
    EXPECT_EQ(drag->modifierFlags, ModifierFlags(ModifierFlag::Shift));
    auto up = source->nextEventMatchingMask(mask, bound(*source));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->type, EventType::LeftMouseUp);
    EXPECT_GE(up->timestamp, drag->timestamp);
    // The move without a button waited in the queue.
    auto moved = source->nextEventMatchingMask(EventMasks::MouseMoved, EventSource::distantPast);
    ASSERT_TRUE(moved);
    EXPECT_EQ(source->mouseLocationInView(), QPointF(30, 40));
    // The source took all three events before the view's own handlers could run.
    EXPECT_EQ(view.mouseEvents, 0);

    source.reset();
    EXPECT_FALSE(view.hasMouseTracking());
    // With the source gone, a press reaches the view in the ordinary way again.
    postMouse(&view, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.mouseEvents, 1);
}

TEST(QtEventSource, CountsClicksAndNamesButtons)
{
    QWidget view;
    view.resize(100, 100);
    QtEventSource source(&view);
    // Qt reports the second press of a double click as MouseButtonDblClick, not as another press.
    // The source has to turn it into LeftMouseDown with count 2, keep 2 for the release that
    // follows, and start at 1 again for the right button.
    postMouse(&view, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    postMouse(&view, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    postMouse(&view, QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    postMouse(&view, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    postMouse(&view, QEvent::MouseButtonPress, {9, 9}, Qt::RightButton, Qt::RightButton);

    std::vector<std::pair<EventType, int>> seen;
    // A deadline in the past means no waiting, yet the input posted above must still be found; the
    // loop ends at the first empty answer.
    while (auto event = source.nextEventMatchingMask(EventMasks::Any, EventSource::distantPast))
        seen.emplace_back(event->type, event->clickCount);
    const std::vector<std::pair<EventType, int>> expected = {
        {EventType::LeftMouseDown, 1}, {EventType::LeftMouseUp, 1}, {EventType::LeftMouseDown, 2},
        {EventType::LeftMouseUp, 2},   {EventType::RightMouseDown, 1}};
    EXPECT_EQ(seen, expected);
}

TEST(QtEventSource, GivesKeysTheirCharactersAndModifierKeysAsFlagChanges)
{
    QWidget view;
    QtEventSource source(&view);
    postKey(&view, QEvent::KeyPress, Qt::Key_Return, {}, "\r");
    // The names cross over: Qt's Backspace is expected as EventKeys::Delete, and Qt's Delete as
    // ForwardDelete.
    postKey(&view, QEvent::KeyPress, Qt::Key_Backspace, {}, "\b");
    postKey(&view, QEvent::KeyPress, Qt::Key_Delete, {}, QString(QChar(0x7f)));
    postKey(&view, QEvent::KeyPress, Qt::Key_Left);
    // With Control held the text is the control character 1, but the expected event carries the
    // letter a and the Command flag.
    postKey(&view, QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    // Qt reports the modifiers of a modifier key's own event as they are after it.
    postKey(&view, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    postKey(&view, QEvent::KeyRelease, Qt::Key_B, Qt::ShiftModifier, "B");

    struct Expected {
        EventType type;
        char16_t character;
        ModifierFlags flags;
    };
    const Expected expected[] = {
        {EventType::KeyDown, EventKeys::Return, {}},
        {EventType::KeyDown, EventKeys::Delete, {}},
        {EventType::KeyDown, EventKeys::ForwardDelete, {}},
        {EventType::KeyDown, EventKeys::LeftArrow, {}},
        {EventType::KeyDown, u'a', ModifierFlag::Command},
        {EventType::FlagsChanged, 0, ModifierFlag::Shift},
        {EventType::KeyUp, u'B', ModifierFlag::Shift},
    };
    for (const Expected& want : expected) {
        auto event = source.nextEventMatchingMask(EventMasks::Any, EventSource::distantPast);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->type, want.type);
        EXPECT_EQ(event->firstCharacter(), want.character);
        EXPECT_EQ(event->modifierFlags, want.flags);
    }
    // No release of Shift was posted, so the flag outlasts the last event.
    EXPECT_EQ(source.currentModifierFlags(), ModifierFlags(ModifierFlag::Shift));
}

TEST(QtEventSource, HandsInputTheLoopLeftBackToItsWidgetsInOrder)
{
    CountingView view;
    view.resize(200, 100);
    {
        // The inner scope matters: input is handed back when the source is destroyed.
        QtEventSource source(&view);
        // The button comes up, and before the loop sees it a hot key and a second click follow.
        postMouse(&view, QEvent::MouseButtonRelease, {30, 40}, Qt::LeftButton, Qt::NoButton);
        postMouse(&view, QEvent::MouseMove, {31, 40}, Qt::NoButton, Qt::NoButton);
        postKey(&view, QEvent::KeyPress, Qt::Key_L, {}, "l");
        postKey(&view, QEvent::KeyPress, Qt::Key_X, {}, "x");
        postMouse(&view, QEvent::MouseButtonPress, {50, 40}, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(source.nextEventMatchingMask(EventMasks::LeftMouseUp, bound(source)));
        // The move, both keys and the second press are still queued; taking the release removed
        // nothing else.
        EXPECT_EQ(source.queuedEventCount(), 4u);
        // What the loop drops on purpose stays dropped.
        const std::optional<Event> press = source.nextEventMatchingMask(EventMasks::LeftMouseDown, EventSource::distantPast, false);
        ASSERT_TRUE(press);
        // The press was only peeked at, since the last argument above was false. It marks where
        // discarding ends, and both keys queued before it go.
        source.discardEventsMatchingMask(EventMasks::KeyDown, *press);
    }
    // Handing back does not call the handlers directly; they run once Qt's loop does.
    EXPECT_TRUE(view.seen.isEmpty());
    QCoreApplication::processEvents();
    // The keys were discarded, the move is stale; the second click comes back as it was.
    EXPECT_EQ(view.seen, QList<QEvent::Type>({QEvent::MouseButtonPress}));

    // The same again without discarding: now the key has to come back too, and ahead of the press.
    view.seen.clear();
    {
        QtEventSource source(&view);
        postMouse(&view, QEvent::MouseButtonRelease, {30, 40}, Qt::LeftButton, Qt::NoButton);
        postKey(&view, QEvent::KeyPress, Qt::Key_L, {}, "l");
        postMouse(&view, QEvent::MouseButtonPress, {50, 40}, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(source.nextEventMatchingMask(EventMasks::LeftMouseUp, bound(source)));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view.seen, QList<QEvent::Type>({QEvent::KeyPress, QEvent::MouseButtonPress}));
}

TEST(QtEventSource, DeliversPeriodicEventsUntilStopped)
{
    QWidget view;
    QtEventSource source(&view);
    source.startPeriodicEvents(0, 0.005);
    // Below any timestamp expected here, so the first comparison passes and the later ones require
    // time to move on.
    double last = -1;
    for (int i = 0; i < 3; ++i) {
        auto event = source.nextEventMatchingMask(EventMasks::Periodic, bound(source));
        ASSERT_TRUE(event);
        EXPECT_GT(event->timestamp, last);
        last = event->timestamp;
    }
    source.stopPeriodicEvents();
    // A tick that was already queued when the timer stopped must not turn up either.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Periodic, EventSource::distantPast));
}

TEST(QtEventSource, AnswersNothingAtTheDeadlineOrWhenTheViewGoesAway)
{
    // Allocated with new and without a parent because the timer below deletes it while the source
    // is still in use.
    auto* view = new QWidget;
    QtEventSource source(view);
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Any, source.currentTime() + 0.01));
    QTimer::singleShot(0, view, [view] { delete view; });
    // Without a deadline, only the deletion of the view can end this wait; the second call must
    // then return at once instead of waiting for input that cannot come.
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Any));
    EXPECT_FALSE(source.nextEventMatchingMask(EventMasks::Any));
}

TEST(QtEventSource, AKeyHandedBackGoesWhereADoubleClickHandedBackBeforeItMovedTheFocus)
{
    // The second click of a double click opens an editor and gives it the keyboard; a key typed
    // right after, while the first click's loop still ran, belongs to the editor.
    class OpeningView : public CountingView {
    public:
        QWidget* editor = nullptr;

    protected:
        // The focus moves only when the double click is really delivered, so a key sent on before
        // that would end up in the view.
        void mouseDoubleClickEvent(QMouseEvent*) override { editor->setFocus(Qt::OtherFocusReason); }
    };
    QWidget window;
    window.resize(300, 100);
    auto* view = new OpeningView;
    auto* editor = new CountingView;
    // The window now owns both children and deletes them, so the test does not.
    view->setParent(&window);
    editor->setParent(&window);
    view->setGeometry(0, 0, 200, 100);
    editor->setGeometry(200, 0, 100, 100);
    view->setFocusPolicy(Qt::StrongFocus);
    editor->setFocusPolicy(Qt::StrongFocus);
    view->editor = editor;
    window.show();
    view->setFocus(Qt::OtherFocusReason);
    // This asks for the window's own record of its focus child, which does not depend on the
    // window being active.
    ASSERT_EQ(window.focusWidget(), view);
    {
        QtEventSource source(view);
        postMouse(view, QEvent::MouseButtonRelease, {30, 40}, Qt::LeftButton, Qt::NoButton);
        postMouse(view, QEvent::MouseButtonDblClick, {30, 40}, Qt::LeftButton, Qt::LeftButton);
        // Posted to the view, yet expected in the editor: the receiver must be settled after the
        // double click has run, not when the key was queued.
        postKey(view, QEvent::KeyPress, Qt::Key_L, {}, "l");
        ASSERT_TRUE(source.nextEventMatchingMask(EventMasks::LeftMouseUp, bound(source)));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), editor);
    EXPECT_EQ(editor->seen, QList<QEvent::Type>({QEvent::KeyPress}));
    EXPECT_FALSE(view->seen.contains(QEvent::KeyPress));
}
