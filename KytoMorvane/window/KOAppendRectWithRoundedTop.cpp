/*
 * Traces the outline with straight lines and two quarter arcs, whose angles count in degrees from
 * three o'clock and whose negative sweeps run clockwise on screen.
 */
#include "window/KOAppendRectWithRoundedTop.h"

#include <QPainterPath>
#include <QRectF>

void KOAppendRectWithRoundedTop(QPainterPath& path, qreal x, qreal y, qreal width, qreal height, qreal radius,
                                bool close)
{
    path.moveTo(x, y + height);
    path.lineTo(x, y + radius);
    path.arcTo(QRectF(x, y, 2 * radius, 2 * radius), 180, -90);
    path.lineTo(x + width - radius, y);
    path.arcTo(QRectF(x + width - 2 * radius, y, 2 * radius, 2 * radius), 90, -90);
    path.lineTo(x + width, y + height);
    if (close)
        path.closeSubpath();
}
