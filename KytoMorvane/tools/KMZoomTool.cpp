/*
 * Runs the zoom tool's mouse tracking, cursors and zoom arithmetic. A press enters an event loop
 * in mouseDown that lasts until the release. Past the click distance the loop draws a rubber
 * rectangle and gets the matching zoom from zoomForRubberband; a release before that counts as a
 * click, after which keepPointUnderPointer scrolls. The tool changes the zoom after the loop, so a
 * drag is measured at one zoom throughout.
 */
#include "tools/KMZoomTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolViewAccess.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"
#include "window/ZoomScrollView.h"

#include "AppKit/EventSource.h"

#include <QCursor>

#include <cmath>
#include <optional>

namespace {
constexpr double KMMinZoom = GraphicView::KMMinZoom;
constexpr double KMMaxZoom = GraphicView::KMMaxZoom;
constexpr qreal kZoomAutoscrollSide = 20; // points around the pointer kept in sight while dragging
constexpr qreal kPointerSlack = 1.5;  // window units the kept point may miss the pointer by

void setZoomOf(GraphicView* view, double zoom)
{
    if (ZoomScrollView* scroll = KMToolViewAccess::scrollView(view))
        scroll->setZoom(zoom);
    else
        view->setZoom(zoom);
}

// A drag up or to the left gives a negative width or height; normalizing swaps the edges, so
// zoomForRubberband compares positive sizes.
QRectF spannedRect(QPointF a, QPointF b)
{
    return QRectF(a, b).normalized();
}
} // namespace

QString KMZoomTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMZoomTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Zoom Tool (%@): Click or drag to zoom in; Option-click to zoom out"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMZoomTool::image()
{
    // Loaded at the first request and kept; while it is still null the next call tries again.
    if (m_image.isNull())
        m_image = toolArtwork(QStringLiteral("ZoomTool"));
    return m_image;
}

Cursor KMZoomTool::zoomInCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("ZoomIn"), QPoint(4, 4));
    return cursor;
}

Cursor KMZoomTool::zoomNoneCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("ZoomNone"), QPoint(4, 4));
    return cursor;
}

Cursor KMZoomTool::zoomOutCursor()
{
    static const Cursor cursor = toolArtworkCursor(QStringLiteral("ZoomOut"), QPoint(4, 4));
    return cursor;
}

Cursor KMZoomTool::cursorForGraphicView(GraphicView* view)
{
    const double zoom = view ? view->zoomLevel() : 1.0;
    // At the limit in the direction of the click the cursor shows that nothing more can happen.
    if (KMToolViewAccess::currentModifierFlags(view).testFlag(ModifierFlag::Option))
        return zoom > KMMinZoom ? zoomOutCursor() : zoomNoneCursor();
    return zoom < KMMaxZoom ? zoomInCursor() : zoomNoneCursor();
}

void KMZoomTool::flagsChanged(const Event&, GraphicView* view)
{
    KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
}

bool KMZoomTool::performToolDoubleClickActionForGraphicView(GraphicView* view)
{
    if (view)
        setZoomOf(view, 1.0);
    return true;
}

double KMZoomTool::zoomForRubberband(const QRectF& rubberband, const QRectF& visible, double zoom)
{
    // The side that fills the window first decides. A 100 by 100 rectangle in an 800 by 600 view
    // at zoom 1 compares 80000 with 60000, so the height decides and the ratio is 600 / 100 = 6.
    const double ratio = rubberband.height() * visible.width() > rubberband.width() * visible.height()
        ? visible.height() * zoom / rubberband.height()
        : visible.width() * zoom / rubberband.width();
    // A rectangle of no width or height asks for an endless zoom: the limit.
    if (!std::isfinite(ratio))
        return KMMaxZoom;
    // Rounds down so that the rectangle still fits. The 0.1 absorbs binary error: 0.29 * 100 comes
    // out just under 29 and would otherwise drop to 0.28.
    const double zoomed = std::floor(ratio * 100 + 0.1) / 100;
    if (zoomed > KMMaxZoom)
        return KMMaxZoom;
    if (zoomed < KMMinZoom)
        return KMMinZoom;
    return zoomed;
}

void KMZoomTool::keepPointUnderPointer(GraphicView* view, QPointF canvasPoint, QPointF pointerInView)
{
    // Must run after the zoom has changed, since it measures which canvas point the new zoom put
    // under the pointer. If 150 lies there and 100 is wanted, the visible area moves by -50.
    const QRectF visible = view->visibleRect();
    const QPointF nowUnder = view->convertFromWidget(pointerInView);
    view->scrollRectToVisible(visible.translated(canvasPoint - nowUnder));
    // At the canvas's edges the scrollers stop short: the pointer goes to the point instead.
    const QPointF shown = view->convertToWidget(canvasPoint);
    const QPointF miss = shown - pointerInView;
    if (std::abs(miss.x()) + std::abs(miss.y()) > kPointerSlack)
        QCursor::setPos(view->mapToGlobal(shown.toPoint()));
}

void KMZoomTool::mouseDown(const Event& event, GraphicView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return;
    // Option is taken from the press and holds for the whole gesture, whereas Shift is read from
    // each mouse event.
    const bool option = event.has(ModifierFlag::Option);
    const QPointF startInWindow = event.locationInWindow;
    QPointF anchor = view->canvasPoint(event);
    const QPointF clicked = anchor;
    QPointF previous = anchor;
    QRectF zoomRect;
    double newZoom = -1;
    bool dragging = false;
    std::optional<Cursor::Pushed> pushed;
    std::optional<Event> last;

    while (std::optional<Event> next = events->nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged
                                                                     | EventMasks::FlagsChanged)) {
        if (next->type == EventType::FlagsChanged)
            continue;
        last = next;
        const bool up = next->type == EventType::LeftMouseUp;
        // The distance is tested until a rectangle has begun; after that the pointer may come back
        // near the start without turning the drag into a click.
        if (!dragging) {
            const QPointF moved = next->locationInWindow - startInWindow;
            if (std::abs(moved.x()) + std::abs(moved.y()) < kClickDistance) {
                if (up)
                    break;
                continue;
            }
        }
        const QPointF p = view->canvasPoint(*next);
        if (next->has(ModifierFlag::Shift))
            anchor += p - previous; // the rectangle moves instead of growing
        QRectF rubber;
        if (p == anchor) {
            // Back on the anchor there is no rectangle, so releasing here after a drag leaves the
            // zoom alone.
            zoomRect = QRectF();
            newZoom = -1;
        } else {
            const QPointF half(std::abs(p.x() - anchor.x()), std::abs(p.y() - anchor.y()));
            // With Option the anchor is the centre: anchor (50, 50) and pointer (60, 55) give a 20
            // by 10 rectangle.
            rubber = option ? QRectF(anchor - half, anchor + half) : spannedRect(anchor, p);
            const QRectF visible = view->visibleRect();
            const double zoom = view->zoomLevel();
            newZoom = zoomForRubberband(rubber, visible, zoom);
            // The area the window will show at the new zoom: 800 by 600 at zoom 1 becomes 200 by
            // 150 at zoom 4, centred on the rubber rectangle.
            const QSizeF size = visible.size() * zoom / newZoom;
            zoomRect = QRectF(rubber.center() - QPointF(size.width(), size.height()) / 2, size);
            if (!dragging) {
                pushed.emplace(zoomInCursor());
                dragging = true;
            }
        }
        view->setRubberbandRect(rubber, zoomRect);
        view->scrollRectToVisible(QRectF(p - QPointF(kZoomAutoscrollSide, kZoomAutoscrollSide) / 2, QSizeF(kZoomAutoscrollSide, kZoomAutoscrollSide)));
        previous = p;
        if (up)
            break;
    }
    view->setRubberbandRect(QRectF(), QRectF());
    pushed.reset();

    if (dragging || !zoomRect.isEmpty()) {
        if (newZoom > 0)
            setZoomOf(view, newZoom);
        if (!zoomRect.isEmpty())
            view->scrollRectToVisible(zoomRect);
    } else if (last) {
        const double zoom = view->zoomLevel();
        if (option)
            setZoomOf(view, zoom * 0.5);
        else if (!last->has(ModifierFlag::Shift))
            setZoomOf(view, zoom * 2);
        // Uses the point of the press, because Shift may have moved the anchor.
        keepPointUnderPointer(view, clicked, last->locationInView);
    }
    KMToolViewAccess::setDocumentCursor(view, cursorForGraphicView(view));
}
