#include "stencils/KMStencilPaletteView.h"

#include <QEvent>
#include <QLinearGradient>
#include "KytoAppKit/KADrawingAdditions.h"

#include <QPainter>
#include <QPalette>


namespace {

QColor white(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}


} // namespace

KMStencilPaletteView::KMStencilPaletteView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KMStencilPaletteView::drawBackground(QPainter& painter, bool key) const
{
    const QRectF bounds = rect();
    // The whole bar takes one gradient whatever part is redrawn, so partial redraws match.
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
    gradient.setColorAt(0, white(key ? kKeyBottom : kNotKeyBottom));
    gradient.setColorAt(1, white(key ? kKeyTop : kNotKeyTop));
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(bounds, gradient);
    // Widgets grow downwards: the top edge is y = 0, and the second line lies under it.
    painter.fillRect(centerScanRect(QRectF(0, 0, bounds.width(), 1)), QColor(Qt::gray));
    painter.fillRect(centerScanRect(QRectF(0, 1, bounds.width(), 1)), palette().color(QPalette::Button));
    painter.restore();
}

void KMStencilPaletteView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBackground(painter, window() && window()->isActiveWindow());
}

void KMStencilPaletteView::changeEvent(QEvent* event)
{
    // The window becoming or ceasing to be key changes the colours.
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}
