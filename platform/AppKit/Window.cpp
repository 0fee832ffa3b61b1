#include "AppKit/Window.h"

#include "AppKit/WindowController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>
#include <QWindow>

Window::Window(WindowController* controller) : m_controller(controller)
{
    setAttribute(Qt::WA_DeleteOnClose, false); // the controller owns the window
}

Window::~Window() = default;

void Window::closeEvent(QCloseEvent* event)
{
    // The close button asks the controller; an answer of no keeps the window (unsaved changes).
    if (m_controller && !m_controller->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_controller)
        m_controller->windowWillClose();
}

void Window::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (QWindow* handle = windowHandle(); handle && handle != m_watchedHandle) {
        handle->installEventFilter(this);
        m_watchedHandle = handle;
    }
    emit shown();
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    // Each widget being shown posts itself a repaint, and a layout settling posts a request that
    // repaints what it moved. Where the window comes on screen before those arrive (as when it is
    // shown from the event loop), its first paint draws everything and they then draw it a second
    // time; taken before the exposure, they are part of that one paint.
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool Window::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // UpdateRequest is the event in which a top-level window paints its backing store.
    if (!m_painted && event->type() == QEvent::UpdateRequest && isVisible()) {
        m_painted = true;
        emit firstPaintDone();
    }
    return handled;
}

bool Window::respondsToAction(const QString& action) const
{
    return action == QLatin1String("performClose:") || action == QLatin1String("performMiniaturize:");
}

bool Window::performAction(const QString& action, QObject* sender)
{
    Q_UNUSED(sender);
    if (action == QLatin1String("performClose:"))
        close();
    else if (action == QLatin1String("performMiniaturize:"))
        showMinimized();
    else
        return false;
    return true;
}

Responder* Window::nextResponder() const
{
    return m_controller;
}
