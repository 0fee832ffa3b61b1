/*
 * Turns Qt's drag events into calls on a delegate, which decides whether a drag is taken. Entering
 * stores the delegate's answer in m_currentOperation; moves and the drop read that number instead
 * of asking again, and zero refuses both. A drop with a nonzero answer goes to the delegate's
 * performDragOperation, whose result decides whether the event is accepted.
 */
#include "inspectors/KMActionInspectorDropView.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

namespace {

// The pane links to what is dropped; a drag that offers no link is still taken, as offered.
void acceptAsLink(QDropEvent* event)
{
    if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        event->setDropAction(event->proposedAction());
    event->accept();
}

} // namespace

KMActionInspectorDropView::KMActionInspectorDropView(QWidget* parent) : QWidget(parent) {}

void KMActionInspectorDropView::setDropDelegate(KMActionInspectorDropDelegate* delegate)
{
    m_dropDelegate = delegate;
    // Registered once the delegate can say which types it takes.
    setAcceptDrops(delegate != nullptr);
}

bool KMActionInspectorDropView::offersAcceptedType(const Pasteboard& pasteboard) const
{
    return m_dropDelegate && !pasteboard.availableTypeFromArray(m_dropDelegate->dragTypesAccepted()).isEmpty();
}

int KMActionInspectorDropView::draggingEntered(const Pasteboard& pasteboard)
{
    // A negative answer counts as 0; without the clamp, -1 would be stored as a huge unsigned
    // number and pass for an accepted drag.
    m_currentOperation = m_dropDelegate ? unsigned(std::max(0, m_dropDelegate->draggingEntered(pasteboard))) : 0;
    return int(m_currentOperation);
}

void KMActionInspectorDropView::draggingExited()
{
    if (m_dropDelegate)
        m_dropDelegate->draggingExited();
}

bool KMActionInspectorDropView::performDragOperation(const Pasteboard& pasteboard)
{
    return m_dropDelegate && m_dropDelegate->performDragOperation(pasteboard);
}

void KMActionInspectorDropView::dragEnterEvent(QDragEnterEvent* event)
{
    const Pasteboard pasteboard = Pasteboard::pasteboardForMimeData(event->mimeData());
    if (!offersAcceptedType(pasteboard) || !draggingEntered(pasteboard)) {
        // When no type matches, draggingEntered is not run, so the answer of an earlier drag may
        // still be stored and has to be cleared before a move or a drop reads it.
        m_currentOperation = 0;
        event->ignore();
        return;
    }
    acceptAsLink(event);
}

void KMActionInspectorDropView::dragMoveEvent(QDragMoveEvent* event)
{
    // The answer given on entering stands while the drag moves.
    if (draggingUpdated() == 0) {
        event->ignore();
        return;
    }
    acceptAsLink(event);
}

void KMActionInspectorDropView::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggingExited();
    event->accept();
}

void KMActionInspectorDropView::dropEvent(QDropEvent* event)
{
    if (m_currentOperation == 0) {
        event->ignore();
        return;
    }
    const Pasteboard pasteboard = Pasteboard::pasteboardForMimeData(event->mimeData());
    if (performDragOperation(pasteboard)) {
        acceptAsLink(event);
    } else {
        event->ignore();
    }
}
