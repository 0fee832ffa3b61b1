#pragma once
// Input delivered to a window as the window system delivers it: queued, one event at each pass of
// whichever event loop runs (a tracking loop's as well), through the window, so that Qt routes
// mouse events to the widget under the pointer, gives focus on a click and hands keys to the
// focus widget. A held key repeats as X11 repeats it: a release and a press, both marked repeats,
// with one timestamp, handed over together in one pass.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <deque>
#include <functional>
#include <utility>

class WindowSystemInput {
public:
    explicit WindowSystemInput(QWidget* window) : m_window(window->windowHandle()) {}

    // A click or press at a point of widget (its own coordinates).
    void press(QWidget* widget, QPointF at) { mouse(widget, at, QEvent::MouseButtonPress); }
    void release(QWidget* widget, QPointF at) { mouse(widget, at, QEvent::MouseButtonRelease); }
    void click(QWidget* widget, QPointF at)
    {
        press(widget, at);
        release(widget, at);
    }
    void keyDown(Qt::Key key, const QString& text, bool repeat = false) { this->key(QEvent::KeyPress, key, text, repeat); }
    void keyUp(Qt::Key key, const QString& text, bool repeat = false) { this->key(QEvent::KeyRelease, key, text, repeat); }
    // The repeats of a held key: each a release and a press of one moment, read by the window
    // system together, so that both arrive before the event loop turns again.
    void repeats(Qt::Key key, const QString& text, int count)
    {
        for (int i = 0; i < count; ++i)
            queue([this, key, text] {
                const auto at = ulong(m_timestamp += kEventSpacing);
                sendKey(QEvent::KeyRelease, key, text, true, at);
                sendKey(QEvent::KeyPress, key, text, true, at);
            });
    }
    // The next event comes in the same read of the window system as the one queued before it, so
    // that both arrive before the event loop turns again (a key pressed as the button comes up).
    void together() { m_joinNext = true; }
    void type(const QString& text)
    {
        for (QChar c : text) {
            const auto key = Qt::Key(c.toUpper().unicode());
            keyDown(key, QString(c));
            keyUp(key, QString(c));
        }
    }
    // Delivers everything queued, each event in its own pass of the running event loop, and
    // returns once all is delivered and handled.
    void deliver()
    {
        m_delivering = true;
        deliverNextLater();
        while (m_delivering || !m_queue.empty())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

private:
    void queue(std::function<void()> delivery)
    {
        if (std::exchange(m_joinNext, false) && !m_queue.empty()) {
            std::function<void()> first = std::move(m_queue.back());
            m_queue.back() = [first = std::move(first), delivery = std::move(delivery)] {
                first();
                delivery();
            };
            return;
        }
        m_queue.push_back(std::move(delivery));
    }
    void mouse(QWidget* widget, QPointF at, QEvent::Type type)
    {
        const QPointer<QWidget> target(widget);
        queue([this, target, at, type] {
            if (!target || !m_window)
                return;
            const QPointF local = m_window->mapFromGlobal(target->mapToGlobal(at.toPoint()));
            const bool down = type == QEvent::MouseButtonPress;
            m_buttons = down ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons();
            qt_handleMouseEvent(m_window, local, m_window->mapToGlobal(local.toPoint()), m_buttons, Qt::LeftButton, type,
                                Qt::NoModifier, m_timestamp += kEventSpacing);
        });
    }
    void key(QEvent::Type type, Qt::Key key, const QString& text, bool repeat)
    {
        queue([this, type, key, text, repeat] { sendKey(type, key, text, repeat, ulong(m_timestamp += kEventSpacing)); });
    }
    // As the window system's key events reach the program: a press may be a shortcut first, and
    // what is left goes to the window, which hands it to its focus widget.
    void sendKey(QEvent::Type type, Qt::Key key, const QString& text, bool repeat, ulong timestamp)
    {
        if (!m_window)
            return;
        if (type == QEvent::KeyPress && qt_sendShortcutOverrideEvent(m_window, timestamp, key, Qt::NoModifier, text, repeat))
            return;
        QKeyEvent event(type, key, Qt::NoModifier, text, repeat);
        event.setTimestamp(timestamp);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QCoreApplication::sendEvent(m_window, &event);
    }
    void deliverNextLater()
    {
        QTimer::singleShot(0, [this] {
            if (m_queue.empty()) {
                m_delivering = false;
                return;
            }
            std::function<void()> next = std::move(m_queue.front());
            m_queue.pop_front();
            // The next one is due at the next pass, also when this one starts a loop of its own.
            deliverNextLater();
            next();
        });
    }

    // Milliseconds between two events' timestamps: more than a double click's interval, so that
    // no two clicks make one.
    static constexpr int kEventSpacing = 5000;

    QPointer<QWindow> m_window;
    std::deque<std::function<void()>> m_queue;
    Qt::MouseButtons m_buttons;
    int m_timestamp = 0;
    bool m_delivering = false;
    bool m_joinNext = false;
};
