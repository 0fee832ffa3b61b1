#include "inspectors/RotationView.h"

#include "inspectors/FillPreviewShape.h"

#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Color.h"
#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr EventMask kDialTrackingMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::FlagsChanged;
constexpr int kDialMarkerSide = 7;              // pixels of the marker image
constexpr qreal kDialDimmedMarkerOpacity = 0.5;
constexpr qreal kDisabledDialGrey = 0.9;        // calibrated white of a disabled disc
constexpr double kDialSnapDegrees = 15;

double snappedDialAngle(double degrees) { return kDialSnapDegrees * std::rint(degrees / kDialSnapDegrees); }

// The pointer's angle in whole degrees, 0 ≤ a < 360, clockwise on the screen from the right.
// Offsets are in widget coordinates (y down), which already point the way the angle grows.
double dialPointerAngle(QPointF offset)
{
    const double radians = std::atan2(offset.y(), offset.x());
    return std::floor(std::fmod(std::fmod(radians * 360 / (2 * std::numbers::pi), 360) + 360, 360));
}

} // namespace

RotationView::RotationView(QWidget* parent) : QWidget(parent) {}

ShapedGraphic* RotationView::protoShape()
{
    static Ref<ShapedGraphic> shape = makeFillPreviewShape(QStringLiteral("Circle"), true); // lives as long as the process
    return shape.get();
}

QImage RotationView::blip()
{
    static const QImage image = [] {
        QImage made(kDialMarkerSide, kDialMarkerSide, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        QPainter painter(&made);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
        painter.setBrush(QColor(60, 60, 60));
        painter.drawEllipse(QRectF(0.5, 0.5, kDialMarkerSide - 1, kDialMarkerSide - 1));
        return made;
    }();
    return image;
}

void RotationView::setFloatValue(float degrees)
{
    m_rotationAngle = degrees;
    update();
}

void RotationView::setBlipCount(unsigned count)
{
    if (m_blipCount == count)
        return;
    m_blipCount = quint16(count);
    update();
}

void RotationView::setColor(const Color& color) { previewFill(protoShape())->setColor(color); }
void RotationView::setGradientColor(const Color& color) { previewFill(protoShape())->setGradientColor(color); }
void RotationView::setMiddleColor(const Color& color) { previewFill(protoShape())->setMiddleColor(color); }
void RotationView::setMiddleFraction(float fraction) { previewFill(protoShape())->setMiddleFraction(fraction); }
void RotationView::setTrippleBlend(bool tripleBlend) { previewFill(protoShape())->setTripleBlend(tripleBlend); }

QPointF RotationView::_center() const
{
    return QPointF(width() * 0.5, height() * 0.5);
}

QList<QRectF> RotationView::blipRects() const
{
    QList<QRectF> rects;
    const QImage marker = blip();
    const qreal w = marker.width();
    const qreal h = marker.height();
    const qreal radius = 0.5 * width() - kMarkerInset;
    const QPointF c = _center();
    for (unsigned i = 0; i < m_blipCount; ++i) {
        // Clockwise on the screen: in widget coordinates the angle turns toward +y.
        const double theta = (double(i) * 360 / m_blipCount + m_rotationAngle) * std::numbers::pi / 180;
        rects.append(QRectF(std::floor(c.x() + radius * std::cos(theta) - 0.5 * w),
                            std::floor(c.y() + radius * std::sin(theta) - 0.5 * h), w, h));
    }
    return rects;
}

void RotationView::paintEvent(QPaintEvent*)
{
    ShapedGraphic* disc = protoShape();
    FillStyleElement* fill = previewFill(disc);
    fill->setFillType(FillStyleElement::LinearFill);
    // The dial draws y-down as canvases do, so the blend turns the way it will on the canvas.
    fill->setGradientAngle(m_rotationAngle);
    StrokeStyleElement* stroke = disc->style()->strokeStyle();
    if (isEnabled()) {
        if (stroke)
            stroke->setColor(Color::darkGrayColor());
    } else {
        if (stroke)
            stroke->setColor(Color::lightGrayColor());
        const Color grey = Color::colorWithCalibratedWhite(kDisabledDialGrey);
        fill->setColor(grey);
        fill->setMiddleColor(grey);
        fill->setGradientColor(grey);
    }
    QPainter painter(this);
    drawFillPreview(painter, disc, QRectF(rect()).adjusted(kDiscInset, kDiscInset, -kDiscInset, -kDiscInset));
    if (m_blipCount == 0)
        return;
    const QImage marker = blip();
    painter.setOpacity(isEnabled() ? 1.0 : kDialDimmedMarkerOpacity);
    for (const QRectF& place : blipRects())
        painter.drawImage(place, marker);
}

void RotationView::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    trackMouse(*press, source);
}

void RotationView::trackMouse(const Event& press, EventSource& source)
{
    if (!isEnabled())
        return;
    m_mouseIsDown = true;
    update();
    const QPointF c = _center();
    QPointF d = press.locationInView - c;
    // A press on the rim takes the pointer's angle at once; inside, only its motion counts.
    double last = std::hypot(d.x(), d.y()) > 0.5 * width() - kRimWidth ? double(m_rotationAngle) : double(kNoAngleYet);
    std::optional<Event> event = press;
    while (event && event->type != EventType::LeftMouseUp) {
        // A change of modifier keys re-evaluates where the pointer was.
        if (event->type != EventType::FlagsChanged)
            d = event->locationInView - c;
        double a = dialPointerAngle(d);
        if (last == kNoAngleYet)
            last = a;
        const bool shift = event->has(ModifierFlag::Shift);
        if (shift)
            a = snappedDialAngle(a);
        if (a != last) {
            double v = (a - last) + m_rotationAngle;
            if (shift)
                v = snappedDialAngle(v);
            m_rotationAngle = float(v);
            if (m_target)
                m_target->rotateToDegrees(float(v));
            update();
            last = a;
        }
        event = source.nextEventMatchingMask(kDialTrackingMask);
    }
    m_mouseIsDown = false;
    update();
}
