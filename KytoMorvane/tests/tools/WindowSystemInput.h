#pragma once
// Input delivered to a window as the window system delivers it: queued, one event at each pass of
// whichever event loop runs (a tracking loop's as well), through the window, so that Qt routes
// mouse events to the widget under the pointer, gives focus on a click and hands keys to the
// focus widget. A held key repeats as X11 repeats it: a release and a press, both marked repeats.
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <functional>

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
    // The repeats of a held key.
    void repeats(Qt::Key key, const QString& text, int count)
    {
        for (int i = 0; i < count; ++i) {
            keyUp(key, text, true);
            keyDown(key, text, true);
        }
    }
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
    void mouse(QWidget* widget, QPointF at, QEvent::Type type)
    {
        const QPointer<QWidget> target(widget);
        m_queue.push_back([this, target, at, type] {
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
        m_queue.push_back([this, type, key, text, repeat] {
            if (m_window)
                qt_handleKeyEvent(m_window, type, key, Qt::NoModifier, text, repeat);
        });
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
};
