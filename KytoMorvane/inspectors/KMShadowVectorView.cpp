/*
 * Keeps one shadow offset and carries it between a pad that is dragged on, two text fields and a
 * target. A drag and an accepted field entry both store the new offset and pass it to the target,
 * while setShadowVector stores it without telling the target, so an owner can push a value in
 * without hearing it back. The enabled and multiple flags decide what the fields show and whether
 * the offset mark is painted; the stored offset survives changes of either.
 */
#include "inspectors/KMShadowVectorView.h"

#include "inspectors/UnitTextField.h"

#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"
#include "KytoAppKit/KAControlAdditions.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr EventMask kPadTrackingMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged;
// Written into both fields and compared again when an entry comes back, so both uses must share
// this text.
const QString kPadMixedMarker = QStringLiteral("--");

} // namespace

KMShadowVectorView::KMShadowVectorView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(int(kPadSide), int(kPadSide));
}

// Call this once for a given field: a second call with it adds a second connection, and one entry
// would then run the action twice.
void KMShadowVectorView::setFields(UnitTextField* xField, UnitTextField* yField, QLabel* xLabel, QLabel* yLabel, QLabel* comma)
{
    m_xField = xField;
    m_yField = yField;
    m_xLabel = xLabel;
    m_yLabel = yLabel;
    m_comma = comma;
    for (UnitTextField* field : {xField, yField})
        if (field)
            connect(field, &UnitTextField::action, this, [this, field] { shadowTextFieldAction(field); });
    showInFields();
}

void KMShadowVectorView::setScale(KMScale* scale)
{
    for (UnitTextField* field : {m_xField.data(), m_yField.data()})
        if (field)
            field->setScale(scale);
    showInFields();
}

void KMShadowVectorView::showInFields()
{
    // Disabled is tested before multiple, so a disabled pad has blank fields even when the
    // multiple flag is set.
    if (!m_enabled) {
        for (UnitTextField* field : {m_xField.data(), m_yField.data()})
            if (field)
                field->setStringValue(QString());
        return;
    }
    if (m_isMultiple) {
        for (UnitTextField* field : {m_xField.data(), m_yField.data()})
            if (field)
                field->setStringValue(kPadMixedMarker);
        return;
    }
    if (m_xField)
        m_xField->setFloatValue(m_shadowVector.x);
    if (m_yField)
        m_yField->setFloatValue(m_shadowVector.y);
}

void KMShadowVectorView::setShadowVector(QPointF vector)
{
    // Narrowing to float comes before the comparison because the stored pair is float: a double
    // 0.1 would differ from a stored 0.1f and count as a change. The fields are rewritten even
    // when nothing changed, since they may hold typed text.
    const StoredVector stored{float(vector.x()), float(vector.y())};
    if (stored.x != m_shadowVector.x || stored.y != m_shadowVector.y) {
        m_shadowVector = stored;
        update();
    }
    showInFields();
}

void KMShadowVectorView::setIsMultiple(bool multiple)
{
    if (multiple != m_isMultiple)
        m_isMultiple = multiple;
    showInFields();
    update();
}

void KMShadowVectorView::setEnabledPad(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    for (QWidget* control : {static_cast<QWidget*>(m_xLabel.data()), static_cast<QWidget*>(m_yLabel.data()),
                             static_cast<QWidget*>(m_xField.data()), static_cast<QWidget*>(m_yField.data())})
        if (control)
            control->setEnabled(enabled);
    if (m_comma)
        changeColorAsIfEnabledStateWas(m_comma, enabled);
    showInFields();
    update();
}

void KMShadowVectorView::shadowTextFieldAction(UnitTextField* sender)
{
    // A field still showing the marker holds no number, so the target is not told.
    if (!sender || sender->text().trimmed() == kPadMixedMarker)
        return;
    const float value = sender->floatValue();
    // Exactly 10000 or -10000 passes; larger, infinite and NaN values leave the stored offset and
    // the target alone.
    if (!std::isfinite(value) || std::abs(value) > kMaxFieldMagnitude) {
        QApplication::beep();
        const bool multiple = m_isMultiple;
        m_isMultiple = false; // the stored offset comes back, even over a mixed marker
        showInFields();
        m_isMultiple = multiple;
        return;
    }
    // The other component comes from storage: with (3, 4) stored, 5 entered in x sends (5, 4).
    if (sender == m_xField)
        m_shadowVector.x = value;
    else
        m_shadowVector.y = value;
    if (m_target)
        m_target->setShadowVector(shadowVector());
    update();
}

QPointF KMShadowVectorView::centre() const
{
    // The equal insets cancel out, giving (42, 42) for the 84 point pad. QRectF matters: the
    // whole-number centre of the QRect would be 41.
    const qreal inset = kInnerInset * scaling();
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset).center();
}

void KMShadowVectorView::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    trackMouse(*press, source);
}

void KMShadowVectorView::trackMouse(const Event& press, EventSource& source)
{
    if (!m_enabled)
        return;
    // Typing in a field ends: the drag's offsets replace what it held.
    if (QWidget* focus = window()->focusWidget())
        focus->clearFocus();
    const QPointF c = centre();
    // For the 84 point pad the limits are 42 - 10 = 32 either way. They bound drags alone; the
    // fields accept larger offsets.
    const qreal limitX = std::max<qreal>(c.x() - kEdgeMargin, 0);
    const qreal limitY = std::max<qreal>(c.y() - kEdgeMargin, 0);
    StoredVector current = m_shadowVector;
    std::optional<Event> event = press;
    // The press itself goes through the body first, so a click without movement also sets an
    // offset. The release ends the loop without its position being read, and so does a source that
    // has no more events.
    while (event && event->type != EventType::LeftMouseUp) {
        update();
        qreal dx = event->locationInView.x() - c.x();
        qreal dy = event->locationInView.y() - c.y();
        // Snapping applies below the centre, y being down: (1, 20) becomes (0, 20) and (12, 10)
        // becomes (10, 10). It precedes the clamp so that the limits hold for the snapped value.
        if (dy > 0 && std::abs(dx) <= kVerticalSnap)
            dx = 0;
        else if (dy > kDiagonalMinimum && dx > kDiagonalMinimum && std::abs(dy - dx) <= kDiagonalSnap)
            dx = dy;
        dx = std::clamp(dx, -limitX, limitX);
        dy = std::clamp(dy, -limitY, limitY);
        const StoredVector next{float(dx), float(dy)};
        // The target hears first and the member is stored afterwards, so the dragged value stands
        // even if the target calls setShadowVector with another one.
        if (next.x != current.x || next.y != current.y) {
            if (m_target)
                m_target->setShadowVector(QPointF(next.x, next.y));
            m_shadowVector = next;
            current = next;
            showInFields();
        }
        event = source.nextEventMatchingMask(kPadTrackingMask);
    }
}

void KMShadowVectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const qreal s = kInnerInset * scaling();
    const qreal d = std::trunc(2 * s);
    const qreal h = std::trunc(d / 2);
    if (m_enabled)
        painter.fillRect(bounds, palette().color(QPalette::Midlight));
    painter.setPen(QPen(m_enabled ? QColor(Qt::darkGray) : QColor(Qt::lightGray), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    const QPointF c = centre();
    // At scaling 1, d is 16 and h is 8, so a bar is 16 by 1; a grow of 0.5 makes it 17 by 2.
    auto plus = [&](QPointF at, const QColor& colour, qreal grow) {
        painter.fillRect(QRectF(at.x() - h, at.y(), d, 1).adjusted(-grow, -grow, grow, grow), colour);
        painter.fillRect(QRectF(at.x(), at.y() - h, 1, d).adjusted(-grow, -grow, grow, grow), colour);
    };
    // Drawn before the centre mark so that the centre stays on top where the two overlap.
    if (showsOffsetMark())
        plus(c + shadowVector(), Qt::gray, 0.5);
    plus(c, m_enabled ? QColor(Qt::black) : QColor(Qt::gray), 0);
}
