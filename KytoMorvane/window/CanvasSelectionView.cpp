/*
 * Draws a canvas in miniature with the current pick over it, and turns the mouse into a new pick.
 * Graphic mode is tested first, then point mode, and what remains is rectangle mode. Points and
 * rectangles share m_selectedRect: a point is a rectangle of no size whose top left corner is the
 * point. mouseDown follows a drag in its own event loop and tells the delegate once, after the
 * button is up, whereas setSelectedRect and setSelectedPoint change the pick without telling it.
 */
#include "window/CanvasSelectionView.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "AppKit/BezierPath.h"
#include "AppKit/EventSource.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

QColor pickColor(qreal alpha)
{
    QColor color = QApplication::palette().color(QPalette::Highlight);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

CanvasSelectionView::CanvasSelectionView(const QRectF& frame, QWidget* parent) : KMPresentationView(frame, parent)
{
    // The presentation's timer started with the base view: the picker keeps its pointer.
    killHideCursorTimer();
}

void CanvasSelectionView::tellDelegate()
{
    if (m_delegate)
        m_delegate->canvasSelectionDidChange(this);
}

void CanvasSelectionView::setSelectedRect(const QRectF& rect)
{
    m_inPointMode = false;
    m_inGraphicMode = false;
    m_selectedRect = rect;
    redisplayKeepingCache(bounds());
}

void CanvasSelectionView::setSelectedPoint(QPointF point)
{
    m_inPointMode = true;
    m_inGraphicMode = false;
    m_selectedRect = QRectF(point, QSizeF(0, 0));
    redisplayKeepingCache(bounds());
}

void CanvasSelectionView::setSelectedGraphic(Graphic* graphic)
{
    // The base class keeps the graphic. The point flag set along with graphic mode has no effect
    // on drawing, cursor or clicks, which test graphic mode first.
    KMPresentationView::setSelectedGraphic(graphic);
    if (!m_inGraphicMode) {
        m_inGraphicMode = true;
        m_inPointMode = true;
        redisplayKeepingCache(bounds());
    }
}

QPointF CanvasSelectionView::centerPointOfSelection() const
{
    if (m_inGraphicMode) {
        if (Graphic* graphic = selectedGraphic())
            return graphic->center();
        return visibleRect().center();
    }
    if (!m_inPointMode)
        return m_selectedRect.center();
    return m_selectedRect.topLeft();
}

Qt::CursorShape CanvasSelectionView::cursorShapeAtPoint(QPointF point) const
{
    KMModel* model = graphModel();
    if (m_inGraphicMode || !model)
        return Qt::ArrowCursor;
    // A null rectangle means that nothing has been drawn out yet, so the cross stays.
    if (!m_inPointMode && !m_selectedRect.isNull() && m_selectedRect.contains(point))
        return Qt::ArrowCursor;
    return QRectF(QPointF(0, 0), model->canvasSize()).contains(point) ? Qt::CrossCursor : Qt::ArrowCursor;
}

void CanvasSelectionView::resetCursorRects(QPointF point)
{
    setCursor(cursorShapeAtPoint(point));
}

void CanvasSelectionView::mouseMoved(const Event& event)
{
    const QPointF point = canvasPoint(event);
    resetCursorRects(point);
    if (!m_inGraphicMode || !graphModel())
        return;
    // Stays null when the pointer is over no graphic, so moving off a graphic clears the pick. The
    // first graphic in the list that is hit wins.
    Graphic* hit = nullptr;
    for (const Ref<Graphic>& graphic : graphModel()->graphics())
        if (graphic->isHitByPoint(point, kPickPadding)) {
            hit = graphic.get();
            break;
        }
    if (hit != selectedGraphic()) {
        // The delegate is not told of a graphic merely passed over; mouseDown tells it once the
        // graphic is clicked.
        KMPresentationView::setSelectedGraphic(hit);
        redisplayKeepingCache(bounds());
    }
}

void CanvasSelectionView::mouseDown(const Event& event)
{
    if (!graphModel())
        return;
    setFocus(Qt::MouseFocusReason);
    const QPointF click = canvasPoint(event);
    EventSource* source = eventSource();
    // Each step of a drag, until the button comes up.
    const auto track = [&](const std::function<void(QPointF)>& step) {
        // Without an event source no step runs and the pick made at the press stands. The release
        // is passed to the step before the loop ends, so the final position counts.
        while (source) {
            const std::optional<Event> next = source->nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp);
            if (!next)
                break;
            step(canvasPoint(*next));
            redisplayKeepingCache(bounds());
            if (next->type == EventType::LeftMouseUp)
                break;
        }
    };
    if (m_inGraphicMode) {
        mouseMoved(event);
    } else if (m_inPointMode) {
        m_selectedRect = QRectF(click, QSizeF(0, 0));
        redisplayKeepingCache(bounds());
        track([this](QPointF p) { m_selectedRect = QRectF(p, QSizeF(0, 0)); });
    } else if (m_selectedRect.contains(click)) {
        // The grip is kept: with the corner at (10, 20) and a click at (15, 26) the offset is (5,
        // 6), so dragging to (40, 50) puts the corner at (35, 44).
        const QPointF offset = click - m_selectedRect.topLeft();
        track([this, offset](QPointF p) { m_selectedRect.moveTopLeft(p - offset); });
        resetCursorRects(click);
    } else {
        // Works in whichever direction the drag goes: from a click at (30, 40) to (10, 45) it
        // gives x 10, y 40, width 20, height 5. Each side is at least 1, so a plain click still
        // leaves a rectangle that is not empty.
        const auto drawnOut = [click](QPointF p) {
            return QRectF(std::min(p.x(), click.x()), std::min(p.y(), click.y()), std::max(std::abs(p.x() - click.x()), 1.0),
                          std::max(std::abs(p.y() - click.y()), 1.0));
        };
        m_selectedRect = drawnOut(click);
        redisplayKeepingCache(bounds());
        track([this, drawnOut](QPointF p) { m_selectedRect = drawnOut(p); });
        resetCursorRects(click);
    }
    tellDelegate();
}

void CanvasSelectionView::drawRect(const QRectF& rect)
{
    Q_UNUSED(rect);
    QPainter* p = painter();
    KMModel* model = graphModel();
    if (!p || !model)
        return;
    // Factor from screen pixels to view units, which keeps outlines and the point's circle the
    // same size on screen.
    const qreal s = onePixel();
    const QRectF canvas(QPointF(0, 0), model->canvasSize());
    p->fillRect(canvas, canvasColor());
    p->save();
    p->setPen(QPen(Qt::black, s));
    p->setBrush(Qt::NoBrush);
    p->drawRect(canvas);
    p->restore();
    drawCachedGraphics();
    p->save();
    p->setBrush(Qt::NoBrush);
    if (m_inGraphicMode) {
        if (Graphic* graphic = selectedGraphic()) {
            QPen pen(pickColor(kPickAlpha), kGraphicOutlineWidth * s);
            pen.setMiterLimit(1.0);
            pen.setCapStyle(Qt::RoundCap);
            p->setPen(pen);
            p->drawPath(graphic->presentationHighlightBezierPath().toQPainterPath());
        }
    } else if (!m_inPointMode) {
        p->fillRect(m_selectedRect, pickColor(kPickAlpha));
        p->setPen(QPen(pickColor(1.0), std::min(s, 1.0)));
        p->drawRect(m_selectedRect);
    } else {
        const QPointF point = m_selectedRect.topLeft();
        const QRectF all = bounds();
        p->setPen(QPen(pickColor(1.0), s));
        // The cross hair runs across the whole view, beyond the canvas's edges.
        p->drawLine(QPointF(all.left(), point.y()), QPointF(all.right(), point.y()));
        p->drawLine(QPointF(point.x(), all.top()), QPointF(point.x(), all.bottom()));
        const qreal radius = kPointCircleRadius * s;
        p->drawEllipse(point, radius, radius);
    }
    p->restore();
}
