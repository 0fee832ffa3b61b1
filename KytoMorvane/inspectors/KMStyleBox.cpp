/*
 * Paints a rounded box in layers, each over the last: a translucent dark gradient across the whole
 * widget, an opaque light gray box one point inside it, which leaves the gradient visible only as
 * a rim, and a short shine along the inner top edge.
 */
#include "inspectors/KMStyleBox.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal kTopShineHeight = 2; // points

QPainterPath rounded(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, KMStyleBox::kCornerRadius, KMStyleBox::kCornerRadius);
    return path;
}

} // namespace

void KMStyleBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.setClipPath(rounded(bounds));
    // A dark rim, darker at the top (y downwards here).
    QLinearGradient rim(bounds.topLeft(), bounds.bottomLeft());
    rim.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.4f));
    rim.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.07f));
    painter.fillRect(bounds, rim);
    const QRectF inside = bounds.adjusted(1, 1, -1, -1);
    // Replaces the outer clip, so the rectangular shine cannot spill over the inner rounded
    // corners.
    painter.setClipPath(rounded(inside));
    painter.fillPath(rounded(inside), QColor::fromRgbF(0.94f, 0.94f, 0.94f));
    QLinearGradient shine(inside.topLeft(), inside.topLeft() + QPointF(0, kTopShineHeight));
    shine.setColorAt(0, QColor::fromRgbF(0.6f, 0.6f, 0.6f));
    shine.setColorAt(1, QColor::fromRgbF(0.94f, 0.94f, 0.94f));
    painter.fillRect(QRectF(inside.x(), inside.y(), inside.width(), kTopShineHeight), shine);
}
