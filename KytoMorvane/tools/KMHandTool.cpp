/*
 * Scrolls the canvas by hand. A press on the view enters handScroll, which then pulls mouse events
 * from the view's event source itself and returns only when the grabbing button is released or no
 * more events come. Until then the closed-hand cursor shows, and afterwards the open one returns.
 */
#include "tools/KMHandTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolViewAccess.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "AppKit/EventSource.h"

namespace {
constexpr EventMask kHandScrollEvents = EventMasks::LeftMouseDown | EventMasks::LeftMouseUp | EventMasks::RightMouseDown
    | EventMasks::RightMouseUp | EventMasks::OtherMouseDown | EventMasks::OtherMouseUp | EventMasks::MouseMoved
    | EventMasks::LeftMouseDragged | EventMasks::RightMouseDragged | EventMasks::OtherMouseDragged;

bool isMouseUp(EventType type)
{
    return type == EventType::LeftMouseUp || type == EventType::RightMouseUp || type == EventType::OtherMouseUp;
}
} // namespace

QString KMHandTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMHandTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Hand (%@): Drag the canvas around")).replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMHandTool::image()
{
    if (m_image.isNull())
        m_image = toolArtwork(QStringLiteral("hand"));
    return m_image;
}

Cursor KMHandTool::cursorForGraphicView(GraphicView*)
{
    return handCursor();
}

void KMHandTool::handScroll(const Event& event, GraphicView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return;
    // Both starting values are taken once, and every drag event is measured from them, so rounding
    // or clipping in one scroll does not add up over the drag.
    const QRectF start = view->visibleRect();
    const QPointF startLocation = event.locationInWindow;
    KMToolViewAccess::setDocumentCursor(view, closedHandCursor());
    closedHandCursor().set();
    while (std::optional<Event> next = events->nextEventMatchingMask(kHandScrollEvents)) {
        if (isMouseUp(next->type)) {
            // Only the button that grabbed the canvas lets go of it.
            if (next->buttonNumber == event.buttonNumber)
                break;
            continue;
        }
        // The canvas follows the hand: the visible area moves against the drag, in canvas points.
        const QPointF moved = next->locationInWindow - startLocation;
        // Window distances are divided by the scale to get canvas points: at 2 pixels per point, a
        // drag of 100 to the right moves the visible area 50 points left.
        const double pixelsPerPoint = view->pixelsPerPoint();
        view->scrollRectToVisible(QRectF(start.topLeft() - moved / pixelsPerPoint, start.size()));
    }
    KMToolViewAccess::setDocumentCursor(view, handCursor());
    handCursor().set();
}
