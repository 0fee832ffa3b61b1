/*
 * Paints the push button as usual, then strokes the grey frame over it, inset by half the pen
 * width so the whole line stays inside.
 */
#include "inspectors/KMNotesAddButtonCell.h"

#include <QPainter>

void KMNotesAddButtonCell::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgbF(float(kFrameWhite), float(kFrameWhite), float(kFrameWhite), 1.0f), kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(kFrameWidth / 2, kFrameWidth / 2, -kFrameWidth / 2, -kFrameWidth / 2));
}
