/*
 * Draws a bordered square with a circled cross and passes left, right or other presses alike to
 * one callback. Nothing is kept between presses, and without a callback they do nothing.
 */
#include "window/KMZoomCornerView.h"

#include "shell/KytoMorvaneBundle.h"
#include "window/KMRulerView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr qreal kOriginMarkSize = 9; // points: the drawn origin mark's square
} // namespace

KMZoomCornerView::KMZoomCornerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZoomCornerView"));
    setToolTip(KMLocalizedString(QStringLiteral("Move Canvas Origin")));
}

void KMZoomCornerView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    const QRectF bounds = rect();
    p.fillRect(bounds, KMRulerView::rulerViewBackgroundColor());
    p.setPen(QPen(QColor(Qt::lightGray), 1));
    // The left edge falls at -0.5, outside the widget, so only the top, right and bottom lines
    // show.
    p.drawRect(QRectF(bounds.x() - 1 + 0.5, bounds.y() + 0.5, bounds.width() + 1 - 1, bounds.height() - 1));
    // The origin mark: a small circle with its cross, centred by the width's margin on both axes.
    const qreal side = std::min<qreal>(kOriginMarkSize, std::min(bounds.width(), bounds.height()) - 2);
    if (side <= 0)
        return;
    // With a width of 16 the side is 9 and the margin 3.5.
    const qreal m = (bounds.width() - side) / 2;
    const QRectF mark(bounds.x() + m - 0.5, bounds.y() + m, side, side);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(Qt::darkGray), 1));
    p.drawEllipse(mark.adjusted(1.5, 1.5, -1.5, -1.5));
    p.drawLine(QPointF(mark.center().x(), mark.top()), QPointF(mark.center().x(), mark.bottom()));
    p.drawLine(QPointF(mark.left(), mark.center().y()), QPointF(mark.right(), mark.center().y()));
}

void KMZoomCornerView::mousePressEvent(QMouseEvent* event)
{
    if (m_client)
        m_client(event->position(), 1);
}

// Qt sends an ordinary press before the double click, so the client gets count 1 first and then
// count 2.
void KMZoomCornerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_client)
        m_client(event->position(), 2);
}
