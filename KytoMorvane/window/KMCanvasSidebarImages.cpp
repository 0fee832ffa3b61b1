/*
 * Paints small glyphs with vector calls onto transparent bitmaps and hands them out by name. The
 * first lookup runs all the drawing functions once and keeps the results in a static table, so
 * later lookups, during painting or hit testing, cost one hash search. Most drawing functions take
 * a flag and return one of two states at the same pixel size, so a row keeps its layout when a
 * state flips. Callers get references into that table and must not expect them to change.
 */
#include "window/KMCanvasSidebarImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage blank(int width, int height)
{
    // A new QImage holds uninitialised pixels, so the transparent fill has to come before any
    // painting.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

const QColor kInk(40, 40, 40);

QImage eye(bool open)
{
    QImage image = blank(14, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath lid;
    lid.moveTo(1, 5);
    // The control point lies beyond the bitmap, but the curve goes only halfway to it: from y 5
    // towards -1.5 the lid peaks at 1.75, inside the 10 pixels.
    lid.quadTo(7, -1.5, 13, 5);
    lid.quadTo(7, 11.5, 1, 5);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(open ? QColor(Qt::white) : QColor(0, 0, 0, 0));
    p.drawPath(lid);
    if (open) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(7, 5), 2.2, 2.2);
    } else {
        p.drawLine(QPointF(2, 9), QPointF(12, 1));
    }
    return image;
}

QImage printer(bool enabled)
{
    QImage image = blank(14, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    // Painted back to front: the body covers the lower edge of the paper going in, and the paper
    // coming out covers the lower edge of the body.
    p.drawRect(QRectF(4.5, 0.5, 5, 3)); // paper in
    p.setBrush(enabled ? QColor(150, 150, 150) : QColor(0, 0, 0, 0));
    p.drawRoundedRect(QRectF(0.5, 3.5, 13, 4), 1, 1);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 6.5, 7, 3)); // paper out
    if (!enabled)
        p.drawLine(QPointF(1, 9.5), QPointF(13, 0.5));
    return image;
}

QImage padlock(bool locked)
{
    QImage image = blank(14, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    // The shackle stands open to the right when unlocked.
    const qreal left = locked ? 4.5 : 7.5;
    QPainterPath shackle;
    shackle.moveTo(left, 5);
    shackle.lineTo(left, 3);
    // Starts at the left end of the circle and sweeps clockwise over the top to its right end; a
    // positive sweep would hang the bow downwards.
    shackle.arcTo(QRectF(left, 0.6, 5, 5), 180, -180);
    // The body begins at y 4.5, so a right leg ending at 4 stays clear of it, while one ending at
    // 5 runs into it.
    shackle.lineTo(left + 5, locked ? 5 : 4);
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(locked ? kInk : QColor(120, 120, 120));
    p.drawRoundedRect(QRectF(3, 4.5, locked ? 8 : 7, 5.5), 1, 1);
    return image;
}

QImage pen(bool locked)
{
    QImage image = blank(10, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(1, 9);
    body.lineTo(2, 6);
    body.lineTo(7.5, 0.5);
    body.lineTo(9.5, 2.5);
    body.lineTo(4, 8);
    body.closeSubpath();
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(locked ? QColor(200, 60, 50) : QColor(230, 180, 60));
    p.drawPath(body);
    return image;
}

QImage sharedBadge()
{
    QImage image = blank(10, 8);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(150, 190, 240));
    p.drawRect(QRectF(3.5, 0.5, 6, 4.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 3, 6, 4.5));
    return image;
}

QImage selectionMarker()
{
    QImage image = blank(3, 12);
    QPainter p(&image);
    // No antialiasing is needed on whole pixels; one clear row remains above and below the bar.
    p.fillRect(QRect(0, 1, 3, 10), QColor(60, 110, 220));
    return image;
}

QImage triangle(bool expanded)
{
    QImage image = blank(9, 9);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    QPolygonF shape;
    if (expanded)
        shape << QPointF(0.5, 2) << QPointF(8.5, 2) << QPointF(4.5, 7.5);
    else
        shape << QPointF(2, 0.5) << QPointF(7.5, 4.5) << QPointF(2, 8.5);
    p.drawPolygon(shape);
    return image;
}

QHash<QString, QImage> drawAll()
{
    return {
        {QStringLiteral("TinyVisible"), eye(true)},
        {QStringLiteral("VisibleDisabled"), eye(false)},
        {QStringLiteral("TinyPrint"), printer(true)},
        {QStringLiteral("PrintDisabled"), printer(false)},
        {QStringLiteral("TinyLock"), padlock(true)},
        {QStringLiteral("LockDisabled"), padlock(false)},
        {QStringLiteral("Layers-Pen"), pen(false)},
        {QStringLiteral("Layers-Pen-Lock"), pen(true)},
        {QStringLiteral("SharedLayerBadge"), sharedBadge()},
        {QStringLiteral("Layers-Selection"), selectionMarker()},
        {QStringLiteral("Expanded"), triangle(true)},
        {QStringLiteral("Collapsed"), triangle(false)},
    };
}

} // namespace

// The reference stays valid after the call, for an unknown name too, since both the table and the
// null image are static.
const QImage& canvasSidebarImage(const QString& name)
{
    static const QHash<QString, QImage> images = drawAll();
    static const QImage none;
    const auto found = images.constFind(name);
    return found == images.constEnd() ? none : *found;
}
