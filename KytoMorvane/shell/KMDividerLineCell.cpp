/*
 * Paints a table row as a single horizontal line, limited by the table's viewport, or by the cell
 * itself when no item view is given.
 */
#include "shell/KMDividerLineCell.h"

#include <QAbstractItemView>
#include <QPainter>

#include <cmath>

QRectF KMDividerLineCell::lineRect(const QRectF& frame, const QRectF& viewBounds)
{
    // A cell at y 20 with height 17 gives 20 + 8.5 - 2 = 26.5, floored to 26.
    const QRectF line(frame.x(), std::floor(frame.y() + frame.height() * 0.5 - 2), frame.width(), 1);
    return line.intersected(viewBounds.adjusted(kEdgeInset, 0, -kEdgeInset, 0));
}

void KMDividerLineCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const QRectF bounds = view ? QRectF(view->viewport()->rect()) : QRectF(option.rect);
    painter->fillRect(lineRect(QRectF(option.rect), bounds), Qt::darkGray);
}
