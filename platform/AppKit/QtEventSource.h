#pragma once
// The event source of the running program: while it exists, the mouse and key input of one
// view (and the key input of the view's window) goes into its queue instead of to the widgets,
// and nextEventMatchingMask waits in a nested event loop. Make one when a tracking loop begins
// (on the mouse-down) and let it go when the loop ends. The mouse is tracked while it exists,
// so that moves without a button arrive too. Keys, clicks and wheel turns the loop never took
// go back to their widgets when the source ends, in the order they came: a hot key pressed as
// the button comes up still chooses its tool.
#include "AppKit/EventSource.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QWidget;

class QtEventSource : public QObject, public EventSource {
public:
    explicit QtEventSource(QWidget* view);
    ~QtEventSource() override;

    // The event for a Qt input event delivered to receiver (the view, a widget inside it, or
    // for keys any widget of its window), or none when it is not one tracking code sees. Views
    // use it for the mouse-down that begins a loop.
    std::optional<Event> eventFromQtEvent(QObject* receiver, QEvent* qtEvent);
    // Mouse input of widget (outside the view, such as a ruler the drag began on) goes into the
    // queue too, located in the view.
    void trackMouseOfWidget(QWidget* widget);
    // For a view that tracks the mouse itself: a left-button press on view runs mouseDown with a
    // source of the view's events installed in slot while it runs (the slot's own source after).
    // False, running nothing, for any other press.
    static bool runMouseDown(QWidget* view, QEvent* press, EventSource*& slot,
                             const std::function<void(const Event&)>& mouseDown);

    double currentTime() const override;
    QPointF mouseLocationInWindow() const override;
    QPointF mouseLocationInView() const override;
    ModifierFlags currentModifierFlags() const override;

    static ModifierFlags modifierFlagsFromQt(Qt::KeyboardModifiers modifiers);

    bool dragImage(const QImage& image, QPoint hotSpot, const Pasteboard& pasteboard) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void collectArrivedEvents() override;
    bool waitForEvents(double untilDate) override;
    void periodicScheduleChanged() override;

private:
    std::optional<Event> mouseEvent(QWidget* receiver, QEvent* qtEvent);
    std::optional<Event> keyEvent(QWidget* receiver, QEvent* qtEvent);
    void received(const Event& event);
    void periodicTimerFired();

    // A copy of each key, button and wheel event queued, for handing back what the loop leaves.
    struct HeldInput {
        quint64 eventNumber = 0;
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> copy;
    };
    void holdInput(QObject* receiver, const QEvent* qtEvent);
    void handBackUntakenInput();

    QPointer<QWidget> m_view;
    std::vector<HeldInput> m_heldInput;
    QList<QPointer<QWidget>> m_otherWidgets;
    bool m_viewTrackedMouse = false;
    QElapsedTimer m_clock;
    QTimer m_periodicTimer;
    QEventLoop* m_loop = nullptr; // the nested loop while waiting
    bool m_woken = false;
    QPointF m_lastMouseInView;
    ModifierFlags m_lastFlags;
    // Click counting: the button, time and place of the last press.
    Qt::MouseButtons m_pressedButtons;
    Qt::MouseButton m_lastPressButton = Qt::NoButton;
    double m_lastPressTime = -1;
    QPointF m_lastPressLocation;
    int m_clickCount = 0;
};
