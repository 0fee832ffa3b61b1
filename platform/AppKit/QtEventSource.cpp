/*
 * Turns Qt mouse and key input into Event values for a tracking loop and keeps that input from
 * reaching the widgets meanwhile. An application-wide filter sees each Qt event first, converts it
 * through eventFromQtEvent and passes it to received, which queues it and ends the nested loop
 * waitForEvents may be running. Copies of queued keys, clicks and wheel turns are kept by event
 * number, so the destructor can return those still queued. The last mouse position and modifier
 * flags are shared state: mouse and key input updates them, while key and periodic events borrow
 * the position. runMouseDown ties a source's lifetime to one press.
 */
#include "AppKit/QtEventSource.h"

#include "AppKit/Pasteboard.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <cmath>

namespace QtEventSourceDetail {

// Characters of keys that type no text of their own, by Qt key.
struct SpecialKey {
    int qtKey;
    char16_t character;
};
// keyEvent searches this table before it looks at the key's text, so Return yields the character
// listed here and not whatever text Qt attached to it.
constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Return, EventKeys::Return},       {Qt::Key_Enter, EventKeys::Enter},
    {Qt::Key_Tab, EventKeys::Tab},             {Qt::Key_Backtab, EventKeys::BackTab},
    {Qt::Key_Escape, EventKeys::Escape},       {Qt::Key_Backspace, EventKeys::Delete},
    {Qt::Key_Delete, EventKeys::ForwardDelete}, {Qt::Key_Insert, EventKeys::Insert},
    {Qt::Key_Up, EventKeys::UpArrow},          {Qt::Key_Down, EventKeys::DownArrow},
    {Qt::Key_Left, EventKeys::LeftArrow},      {Qt::Key_Right, EventKeys::RightArrow},
    {Qt::Key_Home, EventKeys::Home},           {Qt::Key_End, EventKeys::End},
    {Qt::Key_PageUp, EventKeys::PageUp},       {Qt::Key_PageDown, EventKeys::PageDown},
};

// Presses and releases of these keys become FlagsChanged events without characters, never KeyDown
// or KeyUp.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_CapsLock || key == Qt::Key_AltGr;
}

// Tells typed text from control characters: Ctrl+A may arrive as the single unit 0x01, which
// fails. The check for empty text is needed because all_of is true of an empty range.
bool isPrintable(const QString& text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7f; });
}

bool isMouseInput(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove || type == QEvent::Wheel;
}

// Left is 0, right is 1, and the middle and extra buttons share 2, matching the Left, Right and
// Other event types.
int buttonNumber(Qt::MouseButton button)
{
    return button == Qt::LeftButton ? 0 : button == Qt::RightButton ? 1 : 2;
}

} // namespace QtEventSourceDetail

using namespace QtEventSourceDetail;

QtEventSource::QtEventSource(QWidget* view) : m_view(view)
{
    // Event times count from here, so timestamps of two sources can't be compared with each other.
    m_clock.start();
    m_periodicTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_periodicTimer, &QTimer::timeout, this, [this] { periodicTimerFired(); });
    // Modifiers may already be held when tracking begins, and no key event will announce them, so
    // the starting state is asked for. The mouse position below is seeded for the same reason.
    m_lastFlags = modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
    if (m_view) {
        m_viewTrackedMouse = m_view->hasMouseTracking();
        m_view->setMouseTracking(true);
        m_lastMouseInView = m_view->mapFromGlobal(QCursor::pos());
        // Without this a wait with no deadline would go on after its view is gone. waitForEvents
        // then finds m_view null and returns false.
        QObject::connect(m_view, &QObject::destroyed, this, [this] {
            if (m_loop)
                m_loop->quit();
        });
    }
    // The filter sits on the application because keys arrive at the focus widget and mouse input
    // at child widgets, not just at the view. Qt runs the filter installed last first, so with
    // nested sources the innermost one gets the input.
    QCoreApplication::instance()->installEventFilter(this);
}

QtEventSource::~QtEventSource()
{
    // The filter goes first so that no event enters the queue while it is being emptied. Handing
    // back needs the base class's queue, which still exists during this body.
    QCoreApplication::instance()->removeEventFilter(this);
    handBackUntakenInput();
    if (m_view)
        m_view->setMouseTracking(m_viewTrackedMouse);
}

// Qt's Control modifier becomes Command and its Meta modifier becomes Control. Ctrl+Shift on a PC
// keyboard therefore reads as Command with Shift.
ModifierFlags QtEventSource::modifierFlagsFromQt(Qt::KeyboardModifiers modifiers)
{
    ModifierFlags flags;
    flags.setFlag(ModifierFlag::Shift, modifiers.testFlag(Qt::ShiftModifier));
    flags.setFlag(ModifierFlag::Command, modifiers.testFlag(Qt::ControlModifier));
    flags.setFlag(ModifierFlag::Option, modifiers.testFlag(Qt::AltModifier));
    flags.setFlag(ModifierFlag::Control, modifiers.testFlag(Qt::MetaModifier));
    flags.setFlag(ModifierFlag::NumericPad, modifiers.testFlag(Qt::KeypadModifier));
    return flags;
}

double QtEventSource::currentTime() const
{
    return double(m_clock.nsecsElapsed()) / 1e9;
}

// Null and repeated widgets are ignored. Unlike the view, the widget keeps its own mouse tracking
// setting, and mouse input of it that yields no event still reaches it.
void QtEventSource::trackMouseOfWidget(QWidget* widget)
{
    if (widget && !m_otherWidgets.contains(widget))
        m_otherWidgets.append(widget);
}

QPointF QtEventSource::mouseLocationInView() const
{
    return m_lastMouseInView;
}

// Once the view is gone there is no window to map into, so the last view position is returned
// unchanged.
QPointF QtEventSource::mouseLocationInWindow() const
{
    return m_view ? QPointF(m_view->mapTo(m_view->window(), m_lastMouseInView)) : m_lastMouseInView;
}

ModifierFlags QtEventSource::currentModifierFlags() const
{
    return m_lastFlags;
}

std::optional<Event> QtEventSource::eventFromQtEvent(QObject* receiver, QEvent* qtEvent)
{
    // An application filter also sees events sent to windows and other objects that are not
    // widgets. Ignoring those keeps one click from being counted at the window and again at the
    // widget.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!m_view || !widget)
        return std::nullopt;
    if (isMouseInput(qtEvent->type()))
        return (widget == m_view || m_view->isAncestorOf(widget) || m_otherWidgets.contains(widget))
                   ? mouseEvent(widget, qtEvent)
                   : std::nullopt;
    if (qtEvent->type() == QEvent::KeyPress || qtEvent->type() == QEvent::KeyRelease)
        return widget->window() == m_view->window() ? keyEvent(widget, qtEvent) : std::nullopt;
    // Losing activation gives the loop an event to notice. It has no position or flags, which is
    // why received leaves the stored ones alone for this type.
    if (qtEvent->type() == QEvent::WindowDeactivate && widget == m_view->window()) {
        Event event;
        event.type = EventType::AppKitDefined;
        event.timestamp = currentTime();
        return event;
    }
    return std::nullopt;
}

std::optional<Event> QtEventSource::mouseEvent(QWidget* receiver, QEvent* qtEvent)
{
    Event event;
    event.timestamp = currentTime();
    const auto* input = static_cast<QSinglePointEvent*>(qtEvent);
    // mapTo works only towards an ancestor, so a widget outside the view has to go through global
    // coordinates.
    event.locationInView = receiver == m_view || m_view->isAncestorOf(receiver)
                               ? receiver->mapTo(m_view.data(), input->position())
                               : QPointF(m_view->mapFromGlobal(receiver->mapToGlobal(input->position())));
    event.locationInWindow = m_view->mapTo(m_view->window(), event.locationInView);
    event.modifierFlags = modifierFlagsFromQt(input->modifiers());
    if (qtEvent->type() == QEvent::Wheel) {
        event.type = EventType::ScrollWheel;
        // Qt reports 120 units for one notch of a common wheel, so an angle delta of -240 becomes
        // -2. Finer devices give fractions.
        event.scrollDelta = QPointF(static_cast<QWheelEvent*>(qtEvent)->angleDelta()) / 120.0;
        return event;
    }
    const Qt::MouseButton button = input->button();
    const int number = buttonNumber(button);
    switch (qtEvent->type()) {
    // If the button is already recorded as down, its press has been counted and this event would
    // count it twice. Otherwise it is the press itself and falls through.
    case QEvent::MouseButtonDblClick:
        // Some platforms deliver the second press of a double click only as this event.
        if (m_pressedButtons.testFlag(button))
            return std::nullopt;
        [[fallthrough]];
    case QEvent::MouseButtonPress: {
        const QStyleHints* hints = QGuiApplication::styleHints();
        // A press continues the click series only with the same button, soon enough and close
        // enough. With an interval of 400 ms and a distance of 10, a press 0.3 s later and offset
        // by (3, 4) has length 7 and raises the count from 1 to 2; at 0.5 s it starts again at 1.
        const bool again = button == m_lastPressButton
            && event.timestamp - m_lastPressTime <= hints->mouseDoubleClickInterval() / 1000.0
            && (event.locationInView - m_lastPressLocation).manhattanLength() <= hints->startDragDistance();
        m_clickCount = again ? m_clickCount + 1 : 1;
        m_lastPressButton = button;
        m_lastPressTime = event.timestamp;
        m_lastPressLocation = event.locationInView;
        m_pressedButtons |= button;
        event.type = number == 0 ? EventType::LeftMouseDown : number == 1 ? EventType::RightMouseDown
                                                                           : EventType::OtherMouseDown;
        event.clickCount = m_clickCount;
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressedButtons &= ~Qt::MouseButtons(button);
        event.type = number == 0 ? EventType::LeftMouseUp : number == 1 ? EventType::RightMouseUp
                                                                         : EventType::OtherMouseUp;
        // The release repeats the count of its press, so a double click ends with 2. If another
        // button was pressed in between, the count belongs to that one and this release gets 1.
        event.clickCount = button == m_lastPressButton ? m_clickCount : 1;
        break;
    default: {
        // A move has no button of its own, so the held buttons decide. With several held, left
        // wins over right and right over the others.
        const Qt::MouseButtons buttons = input->buttons();
        event.type = buttons.testFlag(Qt::LeftButton)    ? EventType::LeftMouseDragged
            : buttons.testFlag(Qt::RightButton)          ? EventType::RightMouseDragged
            : buttons != Qt::NoButton                    ? EventType::OtherMouseDragged
                                                         : EventType::MouseMoved;
        break;
    }
    }
    event.buttonNumber = number;
    return event;
}

std::optional<Event> QtEventSource::keyEvent(QWidget*, QEvent* qtEvent)
{
    const auto* key = static_cast<QKeyEvent*>(qtEvent);
    // The window system reports a held key's repeats as a release and a press each: the key is
    // still down, so only the press counts (a repeat).
    if (qtEvent->type() == QEvent::KeyRelease && key->isAutoRepeat())
        return std::nullopt;
    Event event;
    event.timestamp = currentTime();
    event.modifierFlags = modifierFlagsFromQt(key->modifiers());
    event.keyCode = key->key();
    // Key events carry no position, so they take the last known one of the mouse.
    event.locationInView = m_lastMouseInView;
    event.locationInWindow = mouseLocationInWindow();
    if (isModifierKey(key->key())) {
        event.type = EventType::FlagsChanged;
        return event;
    }
    event.type = qtEvent->type() == QEvent::KeyPress ? EventType::KeyDown : EventType::KeyUp;
    event.isARepeat = key->isAutoRepeat();
    for (const SpecialKey& special : kSpecialKeys) {
        if (special.qtKey == key->key()) {
            event.characters = QString(QChar(special.character));
            event.charactersIgnoringModifiers = event.characters;
            return event;
        }
    }
    // Qt numbers the function keys consecutively and the offset is carried over: F5 becomes
    // EventKeys::F1 + 4.
    if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35) {
        event.characters = QString(QChar(char16_t(EventKeys::F1 + (key->key() - Qt::Key_F1))));
        event.charactersIgnoringModifiers = event.characters;
        return event;
    }
    const QString text = key->text();
    if (isPrintable(text)) {
        event.charactersIgnoringModifiers = text;
    } else if (key->key() >= 0x20 && key->key() <= 0xff) {
        // Command and Control turn the typed text into control characters; the key itself says
        // which character it is.
        const QChar character(char16_t(key->key()));
        // Qt's key codes for letters are upper case whatever was typed. Ctrl+A has key 0x41 and
        // gives "a", and with Shift "A".
        event.charactersIgnoringModifiers = event.has(ModifierFlag::Shift) ? QString(character)
                                                                          : QString(character.toLower());
    }
    // Both character fields end up equal here. They stay empty when the text is not printable and
    // the key lies outside Latin-1.
    event.characters = isPrintable(text) ? text : event.charactersIgnoringModifiers;
    return event;
}

// Returning true stops Qt from delivering the event to the widget; false lets it through
// untouched.
bool QtEventSource::eventFilter(QObject* watched, QEvent* qtEvent)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!m_view || !widget)
        return false;
    if (qtEvent->type() == QEvent::ShortcutOverride && widget->window() == m_view->window()) {
        // Keys go to the tracking loop, not to menu shortcuts.
        qtEvent->accept();
        return true;
    }
    const std::optional<Event> event = eventFromQtEvent(watched, qtEvent);
    if (event) {
        // A changed number shows that received registered the event. Only then is there a number
        // under which its copy can be looked up later.
        const quint64 before = lastReceivedEventNumber();
        received(*event);
        if (lastReceivedEventNumber() != before)
            holdInput(watched, qtEvent);
    }
    if (event && event->type == EventType::AppKitDefined)
        return false; // the window still needs to hear that it stopped being active
    // Every mouse input of the view is the loop's, also what it does not queue.
    return event || (isMouseInput(qtEvent->type()) && (widget == m_view || m_view->isAncestorOf(widget)));
}

// Must run right after received, because it files the copy under the latest event number. The
// event is cloned since Qt's own object does not outlive its delivery.
void QtEventSource::holdInput(QObject* receiver, const QEvent* qtEvent)
{
    // Moves are stale once the loop is over; everything else still means something.
    switch (qtEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        m_heldInput.push_back({lastReceivedEventNumber(), receiver, std::unique_ptr<QEvent>(qtEvent->clone())});
        break;
    default:
        break;
    }
}

void QtEventSource::handBackUntakenInput()
{
    // Posted rather than sent: the loop's caller finishes handling its mouse-down first, and the
    // input follows in arrival order, ahead of what the window system delivers next.
    for (HeldInput& held : m_heldInput) {
        // An event no longer in the queue was taken by the loop, and handing it back would make it
        // act twice. A receiver destroyed meanwhile is skipped.
        if (!held.receiver || !isQueued(held.eventNumber))
            continue;
        const QEvent::Type type = held.copy->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
            // postEvent takes ownership of the event, hence the release.
            QCoreApplication::postEvent(held.receiver, held.copy.release());
            continue;
        }
        // A key goes where the keyboard focus is once its turn comes, as the window system
        // delivers keys: a double click handed back just before it may have opened a text
        // editor, and the key typed after the double click belongs to that editor, not to the
        // view that held the focus while the loop ran.
        auto* heldKey = static_cast<QKeyEvent*>(held.copy.release());
        // A queued call waits in the same event queue as the posted clicks, which keeps keys and
        // clicks in order. sendEvent does not take ownership, so the shared pointer frees the key
        // after the call, or when the call is dropped with its receiver.
        QMetaObject::invokeMethod(
            held.receiver,
            [receiver = held.receiver, key = std::shared_ptr<QKeyEvent>(heldKey)] {
                QObject* target = receiver.data();
                if (auto* widget = qobject_cast<QWidget*>(target))
                    if (QWidget* focus = widget->window()->focusWidget())
                        target = focus;
                if (target)
                    QCoreApplication::sendEvent(target, key.get());
            },
            Qt::QueuedConnection);
    }
    m_heldInput.clear();
}

void QtEventSource::received(const Event& event)
{
    // Wheel events don't update the stored position; moves, drags, presses and releases do.
    if (event.isMouseEvent() && event.type != EventType::ScrollWheel)
        m_lastMouseInView = event.locationInView;
    if (event.type != EventType::AppKitDefined && event.type != EventType::Periodic)
        m_lastFlags = event.modifierFlags;
    // Outside a wait m_loop is null and the event simply stays queued. m_woken lets waitForEvents
    // tell this exit from the loop being ended by something else.
    if (receiveEvent(event) && m_loop) {
        m_woken = true;
        m_loop->quit();
    }
}

void QtEventSource::collectArrivedEvents()
{
    // Handles what is pending without waiting for more; input among it reaches the queue through
    // eventFilter.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool QtEventSource::waitForEvents(double untilDate)
{
    // Waits don't nest: a call made while one is running returns false at once and leaves the
    // running loop's pointer alone.
    if (!m_view || m_loop)
        return false;
    QEventLoop loop;
    m_loop = &loop;
    m_woken = false;
    bool deadlinePassed = false;
    QTimer deadline;
    if (untilDate != distantFuture) {
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
            deadlinePassed = true;
            loop.quit();
        });
        // Rounding up keeps the timer from being set shorter than the time left: 12.3 ms becomes
        // 13. A date already past gives 0, so the loop ends after a brief turn, and the upper
        // clamp keeps distant dates within int.
        const double milliseconds = std::ceil((untilDate - currentTime()) * 1000.0);
        deadline.start(int(std::clamp(milliseconds, 0.0, double(std::numeric_limits<int>::max()))));
    }
    loop.exec();
    // The loop is a local object, so the pointer must be cleared before anything else can call
    // quit on it.
    m_loop = nullptr;
    // Anything else that ends the loop (the view went away, the application quits) ends tracking.
    return m_view && (m_woken || deadlinePassed);
}

void QtEventSource::periodicScheduleChanged()
{
    m_periodicTimer.stop();
    if (!periodicEventsRunning())
        return;
    // The first tick comes after the delay, and periodicTimerFired then switches to the period.
    // With a delay of 0.5 and a period of 0.1, ticks come after 500 ms and then about every 100
    // ms.
    m_periodicTimer.start(int(std::lround(periodicDelay() * 1000.0)));
}

void QtEventSource::periodicTimerFired()
{
    Event event = Event::periodic(currentTime());
    event.locationInView = m_lastMouseInView;
    event.locationInWindow = mouseLocationInWindow();
    event.modifierFlags = m_lastFlags;
    // A period of zero or less means a single tick. The timer is adjusted before the event is
    // delivered.
    if (periodicPeriod() > 0)
        m_periodicTimer.setInterval(int(std::lround(periodicPeriod() * 1000.0)));
    else
        m_periodicTimer.stop();
    received(event);
}

bool QtEventSource::dragImage(const QImage& image, QPoint hotSpot, const Pasteboard& pasteboard)
{
    if (!m_view)
        return false;
    // The drag runs the platform's own loop until the drop; the button's release ends it there,
    // so no mouse-up reaches this queue.
    auto* drag = new QDrag(m_view);
    // QDrag takes ownership of its mime data, so it is given a copy and the pasteboard keeps its
    // own.
    drag->setMimeData(pasteboard.mimeDataCopy());
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(hotSpot);
    }
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // The release never came through mouseEvent. If the button stayed recorded as down, a later
    // double-click event would be dropped as a repeat.
    m_pressedButtons = Qt::NoButton;
    return done != Qt::IgnoreAction;
}

// The source lives on the stack, so input the loop left is handed back as this function returns,
// after mouseDown has finished.
bool QtEventSource::runMouseDown(QWidget* view, QEvent* press, EventSource*& slot,
                                 const std::function<void(const Event&)>& mouseDown)
{
    QtEventSource source(view);
    // Converting through the new source also records the press, so the release that follows gets
    // the right click count.
    const std::optional<Event> converted = source.eventFromQtEvent(view, press);
    if (!converted || converted->type != EventType::LeftMouseDown)
        return false;
    // The previous source is remembered so that tracking may nest. It is put back before the local
    // source is destroyed, which keeps slot from pointing at a dead object.
    EventSource* outer = std::exchange(slot, &source);
    mouseDown(*converted);
    slot = outer;
    return true;
}
