/*
 * Places the preview and draws the selection frame over it. The tile stores no selection itself
 * but asks its container on each paint, so a change shows only once the tile is redrawn.
 */
#include "stencils/KMSelectableOutlineStyleView.h"

#include "stencils/KMSelectableTemplateView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

KMSelectableOutlineStyleView::KMSelectableOutlineStyleView(QWidget* parent) : KMOutlineStyleView(parent)
{
    setForUseInPicker(true);
}

QRectF KMSelectableOutlineStyleView::imageRect() const
{
    const QRectF content = contentRect();
    const QSizeF size = imageSizeInRect();
    // With content from 0 to 138 and a preview 101 wide, 69 - 50.5 = 18.5 becomes 18.
    return QRectF(QPointF(std::floor(content.center().x() - size.width() / 2), std::floor(content.center().y() - size.height() / 2)),
                  size);
}

void KMSelectableOutlineStyleView::drawContents(QPainter& painter)
{
    KMOutlineStyleView::drawContents(painter);
    if (!KMSelectableTemplateView::isSelectedInContainer(this))
        return;
    painter.save();
    QPen frame(palette().color(QPalette::Active, QPalette::Highlight));
    frame.setWidthF(kSelectionLineWidth);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(imageRect(), kSelectionCornerRadius, kSelectionCornerRadius);
    painter.restore();
}

void KMSelectableOutlineStyleView::mousePressEvent(QMouseEvent* event)
{
    // An ignored press travels on to the parent widget.
    event->ignore(); // the container selects and tracks
}
