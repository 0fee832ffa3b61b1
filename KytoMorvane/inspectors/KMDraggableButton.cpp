#include "inspectors/KMDraggableButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

void KMDraggableButton::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPosition = event->position().toPoint();
    QPushButton::mousePressEvent(event);
}

void KMDraggableButton::mouseMoveEvent(QMouseEvent* event)
{
    // Past the drag distance the press becomes a move of the window, and no longer a click.
    if (m_pressed && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressed = false;
        setDown(false);
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
        return;
    }
    QPushButton::mouseMoveEvent(event);
}
