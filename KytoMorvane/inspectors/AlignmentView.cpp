/*
 * Turns the mouse position into one of nine row and column pairs and draws the pair it holds. A
 * press enters trackMouse, which reads events itself until the release: each point becomes a row
 * and a column, a changed pair is stored and then passed to the target, and paintEvent marks the
 * matching spot. Setting the pair from outside only redraws and does not tell the target, so a
 * refresh does not echo back as a choice.
 */
#include "inspectors/AlignmentView.h"

#include "AppKit/Event.h"
#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr EventMask kAlignTrackingMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged;
constexpr int kGraphiteSaturation = 40; // of 255: a highlight this grey asks for graphite spots
constexpr qreal kSpotRadius = 4;         // points
constexpr qreal kDisabledAlpha = 0.5;

int alignmentFor(qreal fraction)
{
    if (fraction > AlignmentView::kCentreBand)
        return 2;
    if (fraction < -AlignmentView::kCentreBand)
        return 0;
    return 1;
}

} // namespace

AlignmentView::AlignmentView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kSide, kSide);
}

void AlignmentView::setRowAlignment(int rowAlignment, int columnAlignment)
{
    m_rowAlignment = rowAlignment;
    m_columnAlignment = columnAlignment;
    update();
}

QPointF AlignmentView::center() const
{
    return QRectF(rect()).center();
}

int AlignmentView::horizontalAlignmentForPoint(QPointF point) const
{
    return alignmentFor((point.x() - center().x()) / width());
}

int AlignmentView::verticalAlignmentForPoint(QPointF point) const
{
    return alignmentFor((point.y() - center().y()) / height());
}

void AlignmentView::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    trackMouse(*press, source);
}

void AlignmentView::trackMouse(const Event& press, EventSource& source)
{
    if (!isEnabled())
        return;
    // A spacing still being typed is ended first, so that it is not lost to the choice.
    if (QWidget* focus = window()->focusWidget())
        focus->clearFocus();
    // The press goes through the same loop as the drags, so a click without movement also chooses.
    // The loop ends at the release, whose own position is not read, or when the source has no
    // event to give.
    std::optional<Event> event = press;
    while (event && event->type != EventType::LeftMouseUp) {
        const int row = verticalAlignmentForPoint(event->locationInView);
        const int column = horizontalAlignmentForPoint(event->locationInView);
        // The canvas hears of a region change, not of every drag within a region.
        if (row != m_rowAlignment || column != m_columnAlignment) {
            // Stored before the target is told, so a target that reads the widget back finds the
            // new pair.
            setRowAlignment(row, column);
            if (m_target)
                m_target->setRowAlignment(row, column);
        }
        event = source.nextEventMatchingMask(kAlignTrackingMask);
    }
}

bool AlignmentView::usesGraphiteTint(const QPalette& palette)
{
    return palette.color(QPalette::Highlight).hsvSaturation() < kGraphiteSaturation;
}

QString AlignmentView::imageNameForSpot(int row, int column) const
{
    if (row != m_rowAlignment || column != m_columnAlignment)
        return QStringLiteral("AlignWidgetD");
    return usesGraphiteTint(palette()) ? QStringLiteral("AlignWidgetH-G") : QStringLiteral("AlignWidgetH");
}

void AlignmentView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

void AlignmentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width();
    const qreal h = height();
    // With a side of 64 the inset is 8 and the frame spans 8 to 56. The half-point shift moves the
    // outline to 8.5 and 55.5, so a line one point wide fills whole pixels at normal scale.
    const QRectF frame = QRectF(kFrameInset * w, kFrameInset * h, (1 - 2 * kFrameInset) * w, (1 - 2 * kFrameInset) * h).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor grid = palette().color(QPalette::Mid);
    if (!isEnabled())
        grid.setAlphaF(kDisabledAlpha);
    painter.setPen(QPen(grid, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.drawEllipse(frame);
    // Set only after the frame is drawn: the grid colour already carries its own alpha and would
    // be dimmed twice.
    if (!isEnabled())
        painter.setOpacity(kDisabledAlpha);
    const QPointF m = center();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // The step is 0.375 * 64 = 24, which puts the spots at 8, 32 and 56: the frame's
            // corners, the middles of its edges and its centre.
            const QPointF at(m.x() + (column - 1) * kSpotStep * w, m.y() + (row - 1) * kSpotStep * h);
            const QString image = imageNameForSpot(row, column);
            const QColor fill = image == QLatin1String("AlignWidgetD") ? palette().color(QPalette::Base)
                                : image == QLatin1String("AlignWidgetH") ? palette().color(QPalette::Highlight)
                                                                        : QColor(128, 128, 128);
            painter.setPen(QPen(palette().color(QPalette::Dark), 1));
            painter.setBrush(fill);
            painter.drawEllipse(at, kSpotRadius, kSpotRadius);
        }
}
