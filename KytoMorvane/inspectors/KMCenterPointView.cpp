/*
 * Lets the user pick a centre by dragging a marker, and paints the marker, its frames and, when
 * enabled with a shape rectangle, a radial fill preview. The centre is held in m_centerX and
 * m_centerY as fractions of the inner rectangle's size, measured from its middle. When
 * m_hasShapeRect is set, setCenterPoint and centerPoint convert between these fractions and the
 * callers' scale. Dragging writes the fields and reports to the target, while the colour setters
 * write straight to the preview shape.
 */
#include "inspectors/KMCenterPointView.h"

#include "inspectors/FillPreviewShape.h"

#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"

#include "AppKit/Color.h"
#include "AppKit/Cursor.h"
#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr EventMask kCenterTrackingMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged;


// The colour of the grid lines and of a disabled picker's background.
QColor centerPickerGridColor() { return QColor(204, 204, 204); }

void strokeCenterPickerFrame(QPainter& painter, const QRectF& frame, const QColor& colour)
{
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a unit inward on each side puts the one-wide line mid-pixel: for a frame from 0 to 20
    // it runs at 0.5 and 19.5, wholly inside the frame.
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace

KMCenterPointView::KMCenterPointView(QWidget* parent) : QWidget(parent) {}

// One shape serves every picker in the process, so paintEvent sets its fill type and centre again
// before each preview instead of relying on what the last paint left.
ShapedGraphic* KMCenterPointView::protoShape()
{
    static Ref<ShapedGraphic> shape = makeFillPreviewShape(QStringLiteral("Rectangle"), false); // lives as long as the process
    return shape.get();
}

void KMCenterPointView::setColor(const Color& color) { previewFill(protoShape())->setColor(color); }
void KMCenterPointView::setGradientColor(const Color& color) { previewFill(protoShape())->setGradientColor(color); }
void KMCenterPointView::setMiddleColor(const Color& color) { previewFill(protoShape())->setMiddleColor(color); }
void KMCenterPointView::setMiddleFraction(float fraction) { previewFill(protoShape())->setMiddleFraction(fraction); }
void KMCenterPointView::setTrippleBlend(bool tripleBlend) { previewFill(protoShape())->setTripleBlend(tripleBlend); }

void KMCenterPointView::redisplay()
{
    ++m_repaintRequests;
    update();
}

void KMCenterPointView::setCenterPoint(QPointF center)
{
    // Converted and narrowed to float first, so the comparison below is made in the form the
    // fields are kept in. The target is not told of a centre set here; it hears of those made by
    // dragging.
    const QPointF converted = m_hasShapeRect ? center * kPublicToShapeRect : center;
    const float x = float(converted.x());
    const float y = float(converted.y());
    if (x == m_centerX && y == m_centerY)
        return;
    m_centerX = x;
    m_centerY = y;
    redisplay();
}

QPointF KMCenterPointView::centerPoint() const
{
    const QPointF stored = storedCenterPoint();
    return m_hasShapeRect ? stored * kShapeRectToPublic : stored;
}

QRectF KMCenterPointView::innerRect() const
{
    const qreal s = scaling() * kInnerInset;
    return QRectF(rect()).adjusted(s, s, -s, -s);
}

QRectF KMCenterPointView::shapeRect() const
{
    const QRectF inner = innerRect();
    if (!m_hasShapeRect)
        return inner;
    const qreal inset = std::floor(kShapeInsetFraction * inner.width());
    return inner.adjusted(inset, inset, -inset, -inset);
}

void KMCenterPointView::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    trackMouse(*press, source);
}

void KMCenterPointView::trackMouse(const Event& press, EventSource& source)
{
    if (!isEnabled())
        return;
    Cursor::Pushed crosshair(Cursor::crosshairCursor());
    const QRectF inner = innerRect();
    const qreal w = inner.width();
    const qreal h = inner.height();
    const QPointF m = inner.center();
    // Guards the divisions by w and h in the loop; the negated form also stops a NaN size.
    if (!(w > 0) || !(h > 0))
        return;
    float lastX = m_centerX;
    float lastY = m_centerY;
    std::optional<Event> event = press;
    // The press is the first event handled, so a click without a drag already moves the centre.
    // The loop ends at the release, whose own position is not used, or when the source returns no
    // event.
    while (event && event->type != EventType::LeftMouseUp) {
        // QWidget's update() only schedules painting, so this request also covers the fields set
        // further down in the same pass.
        redisplay();
        qreal dx = event->locationInView.x() - m.x();
        qreal dy = event->locationInView.y() - m.y();
        // The marker keeps to a centre line it comes near.
        if (std::abs(dx) <= kCenterSnap)
            dx = 0;
        if (std::abs(dy) <= kCenterSnap)
            dy = 0;
        // Offsets become fractions of the inner size, held to half of it each way: with w at 100,
        // an unsnapped offset of 30 gives 0.3, and one of 80 gives 0.5.
        const float x = float(std::clamp(dx / w, -0.5, 0.5));
        const float y = float(std::clamp(dy / h, -0.5, 0.5));
        if (x != lastX || y != lastY) {
            m_centerX = x;
            m_centerY = y;
            if (m_target)
                m_target->setCenterPoint(centerPoint());
            lastX = x;
            lastY = y;
        }
        event = source.nextEventMatchingMask(kCenterTrackingMask);
    }
}

void KMCenterPointView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF area = event->rect();
    const bool enabled = isEnabled();
    painter.fillRect(area, enabled ? QColor(Qt::lightGray) : centerPickerGridColor());
    const QRectF inner = innerRect();
    const QRectF shape = shapeRect();
    if (m_hasShapeRect && enabled) {
        painter.fillRect(area, centerPickerGridColor());
        ShapedGraphic* preview = protoShape();
        FillStyleElement* fill = previewFill(preview);
        fill->setFillType(FillStyleElement::RadialFill);
        // The fill takes the centre in the callers' scale, whereas the marker further down is
        // placed from the raw fractions.
        fill->setGradientCenter(centerPoint());
        drawFillPreview(painter, preview, shape);
    }
    // Rounding down and adding 0.5 keeps the one-wide lines mid-pixel: an inner rectangle at 4
    // with width 34 has its middle at 21, so the line runs at 21.5.
    const qreal cx = std::floor(inner.x() + 0.5 * inner.width()) + 0.5;
    const qreal cy = std::floor(inner.y() + 0.5 * inner.height()) + 0.5;
    QPainterPath cross;
    cross.moveTo(cx - kCrosshairArm, cy);
    cross.lineTo(cx + kCrosshairArm, cy);
    cross.moveTo(cx, cy - kCrosshairArm);
    cross.lineTo(cx, cy + kCrosshairArm);
    painter.strokePath(cross, QPen(centerPickerGridColor(), 1));
    const QColor frameColour = enabled ? QColor(Qt::darkGray) : QColor(Qt::lightGray);
    if (m_hasShapeRect)
        strokeCenterPickerFrame(painter, shape, frameColour);
    strokeCenterPickerFrame(painter, QRectF(rect()), frameColour);
    if (!enabled)
        return;
    const qreal s = scaling() * kInnerInset;
    // The fraction is added to the middle: with the inner rectangle at 4, width 40 and m_centerX
    // 0.25, 4 + 20 + 10 gives 34, drawn at 34.5.
    const qreal mx = std::floor(inner.x() + 0.5 * inner.width() + inner.width() * m_centerX) + 0.5;
    const qreal my = std::floor(inner.y() + 0.5 * inner.height() + inner.height() * m_centerY) + 0.5;
    QPainterPath marker;
    marker.moveTo(mx - s, my);
    marker.lineTo(mx + s, my);
    marker.moveTo(mx, my - s);
    marker.lineTo(mx, my + s);
    painter.strokePath(marker, QPen(Qt::black, 1));
}
