/*
 * Draws images, rounded rectangles and wrapped text, and rounds rectangles to whole coordinates.
 * Each drawing helper changes the painter between save and restore, so the caller's pen, font,
 * clip and composition mode come back unchanged.
 */
#include "KytoAppKit/KADrawingAdditions.h"

#include <cmath>

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>

void drawFlippedInRect(QPainter& painter, const QImage& image, const QRectF& rect, QPainter::CompositionMode operation)
{
    if (image.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(operation);
    painter.drawImage(rect, image, QRectF(image.rect()));
    painter.restore();
}

void drawRoundedRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, bool isFilled)
{
    painter.save();
    if (isFilled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
    } else {
        // Starting from the painter's own pen keeps its dash style and joins as well as its width.
        QPen pen = painter.pen();
        pen.setColor(color);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
    }
    // A 100 by 20 rectangle asked for a radius of 30 gets 10. Neither side of rect may be
    // negative, as std::clamp needs an upper bound of at least 0.
    const qreal radius = std::clamp(cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void drawInRectangle(QPainter& painter, const QString& text, const QFont& font, const QRectF& rect,
                     Qt::Alignment alignment, bool verticallyCentered)
{
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    const int flags = int(horizontal ? horizontal : Qt::AlignLeft) | Qt::TextWordWrap;
    QRectF target = rect;
    if (verticallyCentered) {
        const QRectF needed = QFontMetricsF(font).boundingRect(rect, flags, text);
        // Text 30 high in a rectangle 100 high starts 35 below the top. Taller text keeps the top
        // edge, so its first lines stay visible.
        if (needed.height() < rect.height())
            target.setTop(rect.top() + (rect.height() - needed.height()) / 2);
    }
    painter.save();
    painter.setFont(font);
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(target, flags, text);
    painter.restore();
}

QRectF centerScanRect(const QRectF& rect)
{
    // Edges are rounded, not the size, so rectangles that share an edge still meet. Edges at 0.4
    // and 1.6 become 0 and 2; edges at 0.1 and 0.4 both become 0, leaving no width.
    return QRectF(QPointF(std::round(rect.left()), std::round(rect.top())),
                  QPointF(std::round(rect.right()), std::round(rect.bottom())));
}
