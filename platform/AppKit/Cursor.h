#pragma once
// Mouse cursors and the application's stack of them: tracking loops push the cursor they show
// for the length of a drag and pop it at the end. The top of the stack is shown over every
// widget (Qt's override cursor); with an empty stack the widgets' own cursors show.
#include <QCursor>
#include <optional>

class Cursor {
public:
    Cursor(Qt::CursorShape shape) : m_cursor(shape) {}
    explicit Cursor(QCursor cursor) : m_cursor(std::move(cursor)) {}

    static Cursor arrowCursor() { return Qt::ArrowCursor; }
    static Cursor crosshairCursor() { return Qt::CrossCursor; }
    static Cursor IBeamCursor() { return Qt::IBeamCursor; }
    static Cursor pointingHandCursor() { return Qt::PointingHandCursor; }
    static Cursor openHandCursor() { return Qt::OpenHandCursor; }
    static Cursor closedHandCursor() { return Qt::ClosedHandCursor; }
    static Cursor resizeLeftRightCursor() { return Qt::SizeHorCursor; }
    static Cursor resizeUpDownCursor() { return Qt::SizeVerCursor; }

    const QCursor& qCursor() const { return m_cursor; }
    Qt::CursorShape shape() const { return m_cursor.shape(); }

    // Pushes this cursor and shows it.
    void push() const;
    // Removes the top cursor and shows the one below; nothing happens on an empty stack.
    static void pop();
    // Shows this cursor in place of the top one; with an empty stack it only becomes the
    // current cursor, until a widget's cursor or a push replaces it.
    void set() const;
    // The cursor shown now: the top of the stack, or the last one set.
    static Cursor currentCursor();
    static int stackDepth();

    // Pushes a cursor for the length of a scope, also when the scope ends early.
    class Pushed {
    public:
        explicit Pushed(const Cursor& cursor) { cursor.push(); }
        Pushed(const Pushed&) = delete;
        Pushed& operator=(const Pushed&) = delete;
        ~Pushed() { pop(); }
    };

private:
    QCursor m_cursor;
};
