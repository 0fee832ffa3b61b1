/*
 * Draws a measuring scale beside a view and lets the user drag markers along it. Across its
 * thickness lie the accessory band, the marker band and the scale, outermost first, and the
 * setters of these bands lay the accessory out again. Positions along the ruler come from the
 * client, which converts view coordinates to ruler pixels; without one only the background and
 * edge line are drawn. A drag runs from press to release through m_trackedMarker, an index into
 * the current marker list, with the client consulted at each stage.
 */
#include "AppKit/RulerView.h"

#include <QMouseEvent>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Labelled ticks are at least this far apart on screen.
constexpr qreal kMinimumLabelSpacing = 40; // pixels
// Smaller ticks are drawn down to this spacing.
constexpr qreal kMinimumTickSpacing = 4; // pixels
constexpr qreal kLabelFontSize = 9;

} // namespace

RulerView::RulerView(Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation)
{
    m_unit.name = QStringLiteral("Points");
    m_unit.abbreviation = QStringLiteral("pt");
    // paintEvent fills the whole rectangle itself.
    setAutoFillBackground(false);
}

void RulerView::setClient(RulerClient* client)
{
    // The client is neither owned nor watched, so it must stay alive until another client or null
    // is set.
    m_client = client;
    update();
}

void RulerView::setMeasurementUnit(const RulerUnit& unit)
{
    m_unit = unit;
    // Written as a negated comparison so that NaN is caught along with zero and negative sizes;
    // painting divides by this value.
    if (!(m_unit.pointsPerUnit > 0))
        m_unit.pointsPerUnit = 1;
    update();
}

void RulerView::setOriginOffset(qreal offset)
{
    if (offset == m_originOffset)
        return;
    m_originOffset = offset;
    update();
}

void RulerView::setRuleThickness(qreal thickness)
{
    m_ruleThickness = std::max<qreal>(0, thickness);
    updateGeometry();
    layoutAccessory();
}

void RulerView::setReservedThicknessForMarkers(qreal thickness)
{
    m_markerThickness = std::max<qreal>(0, thickness);
    updateGeometry();
    layoutAccessory();
}

void RulerView::setReservedThicknessForAccessoryView(qreal thickness)
{
    m_accessoryThickness = std::max<qreal>(0, thickness);
    updateGeometry();
    layoutAccessory();
}

qreal RulerView::markerThickness() const
{
    // The reserved thickness is a minimum that a larger marker overrides: with 8 reserved and a
    // marker needing 12, the band is 12.
    qreal thickness = m_markerThickness;
    for (const RulerMarker& marker : m_markers)
        thickness = std::max(thickness, thicknessRequiredByMarker(marker));
    return thickness;
}

qreal RulerView::requiredThickness() const { return m_ruleThickness + markerThickness() + m_accessoryThickness; }

void RulerView::setMarkers(const QList<RulerMarker>& markers)
{
    // An equal list returns early and so leaves a drag in progress alone.
    if (markers == m_markers)
        return;
    // The old thickness and the old images' places must be taken before the list is replaced,
    // because the baseline depends on the markers in it.
    const qreal before = markerThickness();
    for (const RulerMarker& marker : m_markers)
        redrawMarker(marker);
    m_markers = markers;
    // The index referred to the old list, so a drag under way ends here.
    m_trackedMarker = -1;
    for (const RulerMarker& marker : m_markers)
        redrawMarker(marker);
    if (markerThickness() != before) {
        updateGeometry();
        layoutAccessory();
    }
}

// With an accessory band of 20 and a marker band of 10 the baseline lies at 30; a scale of 16 then
// makes the required thickness 46.
qreal RulerView::baselineLocation() const { return m_accessoryThickness + markerThickness(); }

qreal RulerView::thicknessRequiredByMarker(const RulerMarker& marker) const
{
    const qreal extent = m_orientation == Horizontal ? marker.image.height() : marker.image.width();
    const qreal origin = m_orientation == Horizontal ? marker.imageOrigin.y() : marker.imageOrigin.x();
    // Counts the part of the image beyond its origin point: an image 20 high with its origin at y
    // 8 needs 12. An origin at or past the far edge needs nothing.
    return std::max<qreal>(0, extent - origin);
}

QRectF RulerView::imageRectOfMarker(const RulerMarker& marker) const
{
    if (!m_client)
        return {};
    // For example, a location at pixel 100, a baseline at 30 and an image origin of (4, 8) put the
    // image's top left corner at (96, 22) on a horizontal ruler.
    const qreal along = m_client->rulerLocationForViewCoordinate(this, marker.location);
    const qreal across = baselineLocation();
    const QSizeF size = marker.image.size();
    // The image's origin point sits on the location along the ruler and on the baseline across.
    return m_orientation == Horizontal
               ? QRectF(QPointF(along - marker.imageOrigin.x(), across - marker.imageOrigin.y()), size)
               : QRectF(QPointF(across - marker.imageOrigin.x(), along - marker.imageOrigin.y()), size);
}

void RulerView::redrawMarker(const RulerMarker& marker)
{
    const QRectF at = imageRectOfMarker(marker);
    // Rounded outwards with a pixel to spare, so that an image at a fractional position leaves no
    // trace. The rectangle is empty without a client or an image.
    if (!at.isEmpty())
        update(at.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void RulerView::setAccessoryView(QWidget* view)
{
    if (view == m_accessory)
        return;
    // The old accessory is hidden, not deleted, and only if nobody has given it another parent
    // meanwhile.
    if (m_accessory && m_accessory->parentWidget() == this)
        m_accessory->hide();
    m_accessory = view;
    if (m_accessory) {
        // Changing the parent hides a widget, so show has to follow.
        m_accessory->setParent(this);
        m_accessory->show();
    }
    layoutAccessory();
}

void RulerView::layoutAccessory()
{
    if (!m_accessory)
        return;
    // The accessory sits in the outer band, away from the document view.
    if (m_orientation == Horizontal)
        m_accessory->setGeometry(0, 0, width(), int(m_accessoryThickness));
    else
        m_accessory->setGeometry(0, 0, int(m_accessoryThickness), height());
}

void RulerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAccessory();
}

void RulerView::moveRulerline(qreal fromLocation, qreal toLocation)
{
    // Repaints a strip three pixels wide around the line: for 120.4 these are pixels 119 to 121.
    const auto redraw = [this](qreal at) {
        if (at < 0)
            return;
        if (m_orientation == Horizontal)
            update(QRect(int(at) - 1, 0, 3, height()));
        else
            update(QRect(0, int(at) - 1, width(), 3));
    };
    if (fromLocation >= 0) {
        // The value is compared as a number, so the caller must pass the location it gave when the
        // line was added. One entry goes at a time, and a second line at the same place stays.
        m_rulerlines.removeOne(fromLocation);
        redraw(fromLocation);
    }
    if (toLocation >= 0) {
        m_rulerlines.append(toLocation);
        redraw(toLocation);
    }
}

double RulerView::labelSpacingInUnits() const
{
    // Without a client, one view unit counts as one pixel.
    const qreal unitsPerPixel = m_client ? m_client->viewUnitsPerRulerPixel(this) : 1.0;
    const double pixelsPerUnit = m_unit.pointsPerUnit / (unitsPerPixel > 0 ? unitsPerPixel : 1.0);
    double spacing = 1;
    // Step up through the cycle until labels are far enough apart; step down while they can be
    // closer.
    for (int i = 0; spacing * pixelsPerUnit < kMinimumLabelSpacing && i < 64; ++i)
        spacing *= m_unit.stepUpCycle.isEmpty() ? 10 : m_unit.stepUpCycle.at(i % m_unit.stepUpCycle.size());
    // With one pixel per unit and the default cycles, the spacing grows from 1 through 10 to 100,
    // is halved to 50, and stops there because 25 is under 40 pixels. The limit of 64 steps ends
    // the loop for cycles that never bring the spacing down.
    for (int i = 0; i < 64 && !m_unit.stepDownCycle.isEmpty(); ++i) {
        const double smaller = spacing * m_unit.stepDownCycle.at(i % m_unit.stepDownCycle.size());
        if (smaller * pixelsPerUnit < kMinimumLabelSpacing)
            break;
        spacing = smaller;
    }
    return spacing;
}

void RulerView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const bool horizontal = m_orientation == Horizontal;
    const qreal length = horizontal ? width() : height();
    const qreal thickness = horizontal ? height() : width();
    p.setPen(palette().color(QPalette::Mid));
    if (horizontal)
        p.drawLine(QPointF(0, thickness - 0.5), QPointF(length, thickness - 0.5));
    else
        p.drawLine(QPointF(thickness - 0.5, 0), QPointF(thickness - 0.5, length));
    if (!m_client)
        return;
    const qreal unitsPerPixel = m_client->viewUnitsPerRulerPixel(this);
    if (!(unitsPerPixel > 0))
        return;
    const double pointsPerUnit = m_unit.pointsPerUnit;
    const double labelSpacing = labelSpacingInUnits();
    // Minor ticks: halve the labelled spacing while ticks stay far enough apart.
    double tickSpacing = labelSpacing;
    // Halves at most four times, to a sixteenth of the label spacing. Labels 50 pixels apart get
    // ticks at 25, 12.5 and then 6.25, since 3.125 would be under 4.
    while (tickSpacing / 2 * pointsPerUnit / unitsPerPixel >= kMinimumTickSpacing && tickSpacing > labelSpacing / 16)
        tickSpacing /= 2;
    // The range of view coordinates on the ruler.
    const qreal zeroAt = m_client->rulerLocationForViewCoordinate(this, m_originOffset);
    // Rounding down to a multiple of the tick spacing keeps ticks aligned with the origin while
    // scrolling. With zero at pixel 120, one pixel per unit and ticks every 6.25, the first is
    // -125, just off the edge.
    const double firstUnit = std::floor((0 - zeroAt) * unitsPerPixel / pointsPerUnit / tickSpacing) * tickSpacing;
    const double lastUnit = (length - zeroAt) * unitsPerPixel / pointsPerUnit;
    QFont font = p.font();
    font.setPointSizeF(kLabelFontSize);
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    const qreal base = thickness - 1;
    const int maxTicks = int(length / kMinimumTickSpacing) + 4; // never more ticks than room
    int drawn = 0;
    for (double u = firstUnit; u <= lastUnit + tickSpacing && drawn < maxTicks; u += tickSpacing, ++drawn) {
        const qreal at = zeroAt + u * pointsPerUnit / unitsPerPixel;
        // u is built up by repeated addition, so a whole multiple of the label spacing is
        // recognised within a tolerance. With labels every 50, u = 25 gives 0.5 and a short tick,
        // u = 50 gives 1 and a label.
        const double labelIndex = u / labelSpacing;
        const bool labelled = std::fabs(labelIndex - std::round(labelIndex)) < 1e-6;
        const qreal tick = labelled ? m_ruleThickness * 0.6 : m_ruleThickness * 0.3;
        if (horizontal)
            p.drawLine(QPointF(std::floor(at) + 0.5, base), QPointF(std::floor(at) + 0.5, base - tick));
        else
            p.drawLine(QPointF(base, std::floor(at) + 0.5), QPointF(base - tick, std::floor(at) + 0.5));
        if (labelled) {
            // Rounding to six decimals keeps the summing error out of the label.
            const QString label = QString::number(std::round(u * 1e6) / 1e6);
            if (horizontal) {
                p.drawText(QPointF(at + 2, base - m_ruleThickness * 0.35), label);
            } else {
                // Along the ruler, reading upwards and ending just past the tick: a narrow
                // vertical ruler has no room for numbers written across it.
                const qreal labelWidth = p.fontMetrics().horizontalAdvance(label);
                // The rotation must be undone before the next tick is drawn.
                p.save();
                p.translate(base - m_ruleThickness * 0.35, at + 2);
                p.rotate(-90);
                p.drawText(QPointF(-labelWidth, 0), label);
                p.restore();
            }
        }
    }
    // Markers go over the scale and echo lines over both; the lines cross the scale only, not the
    // bands outside it.
    for (const RulerMarker& marker : m_markers)
        p.drawImage(imageRectOfMarker(marker).topLeft(), marker.image);
    p.setPen(palette().color(QPalette::Highlight));
    for (qreal line : m_rulerlines) {
        if (horizontal)
            p.drawLine(QPointF(line + 0.5, thickness - m_ruleThickness), QPointF(line + 0.5, thickness));
        else
            p.drawLine(QPointF(thickness - m_ruleThickness, line + 0.5), QPointF(thickness, line + 0.5));
    }
}

void RulerView::mousePressEvent(QMouseEvent* event)
{
    // A press on a marker drags it; otherwise the client may take the press (for a new guide).
    for (qsizetype i = m_markers.size() - 1; m_client && i >= 0; --i) {
        // The list is searched from its end because later markers are painted on top, so the
        // topmost one under the pointer is hit.
        if (!imageRectOfMarker(m_markers.at(i)).contains(event->position()))
            continue;
        if (m_markers.at(i).movable && event->button() == Qt::LeftButton
            && m_client->rulerShouldMoveMarker(this, m_markers.at(i)))
            m_trackedMarker = i;
        // A marker takes the press even when it may not move, so the client is not offered it for
        // a guide.
        event->accept();
        return;
    }
    if (m_client && m_client->rulerUsurpMouseDown(this, event))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void RulerView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_trackedMarker < 0 || !m_client) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The view coordinate under the pointer: the ruler maps view coordinates linearly.
    const qreal along = m_orientation == Horizontal ? event->position().x() : event->position().y();
    const qreal zero = m_client->rulerLocationForViewCoordinate(this, 0);
    // With coordinate 0 at pixel 120 and half a view unit per pixel, a pointer at 220 gives
    // location 50.
    const qreal location = (along - zero) * m_client->viewUnitsPerRulerPixel(this);
    RulerMarker& marker = m_markers[m_trackedMarker];
    const qreal chosen = m_client->rulerWillMoveMarker(this, marker, location);
    if (chosen != marker.location) {
        // Redrawn before and after the change, to clear the old place and paint the new one.
        redrawMarker(marker);
        marker.location = chosen;
        redrawMarker(marker);
    }
    event->accept();
}

void RulerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_trackedMarker < 0 || !m_client) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The marker is copied and the drag ended before the client hears of it, so the client may
    // replace the markers in its answer.
    const RulerMarker moved = m_markers.at(m_trackedMarker);
    m_trackedMarker = -1;
    m_client->rulerDidMoveMarker(this, moved);
    event->accept();
}
