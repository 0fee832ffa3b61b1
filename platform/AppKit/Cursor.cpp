/*
 * Keeps a cursor stack beside Qt's own override stack, which cannot be read back in full; push(),
 * pop() and set() change both together, so their depths agree as long as other code leaves Qt's
 * alone.
 */
#include "AppKit/Cursor.h"

#include <QGuiApplication>

#include <vector>

namespace CursorDetail {

// Main thread only, as every cursor.
std::vector<QCursor>& stack()
{
    static std::vector<QCursor> cursors;
    return cursors;
}

QCursor& lastSet()
{
    static QCursor cursor(Qt::ArrowCursor);
    return cursor;
}

} // namespace CursorDetail

using namespace CursorDetail;

void Cursor::push() const
{
    stack().push_back(m_cursor);
    QGuiApplication::setOverrideCursor(m_cursor);
}

void Cursor::pop()
{
    if (stack().empty())
        return;
    stack().pop_back();
    QGuiApplication::restoreOverrideCursor();
}

void Cursor::set() const
{
    // Remembered even during a push, so currentCursor() returns it once the stack is empty.
    lastSet() = m_cursor;
    if (stack().empty())
        return;
    stack().back() = m_cursor;
    QGuiApplication::changeOverrideCursor(m_cursor);
}

Cursor Cursor::currentCursor()
{
    return Cursor(stack().empty() ? lastSet() : stack().back());
}

int Cursor::stackDepth()
{
    return int(stack().size());
}
