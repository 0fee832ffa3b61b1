/*
 * Paints a vertical grey ramp one row at a time: paintEvent hands the widget's rectangle to
 * fillRows, which asks rowColor for the grey of each row.
 */
#include "stencils/KMDiagramPickerBackgroundView.h"

#include <QPainter>

#include <cmath>

// At height 100, row 50 gives 0.74 + 0.19 * 0.5 = 0.835. The top row, 99, stays just under 0.93.
QColor KMDiagramPickerBackgroundView::rowColor(int rowFromBottom, qreal height)
{
    const float fraction = height > 0 ? float(rowFromBottom / height) : 0.0f;
    const float white = kBottomWhite + (kTopWhite - kBottomWhite) * fraction;
    return QColor::fromRgbF(white, white, white);
}

int KMDiagramPickerBackgroundView::fillRows(QPainter& painter, const QRectF& bounds)
{
    const int rows = int(std::ceil(bounds.height()));
    // Qt's rows go down: the one at the bottom is the unflipped origin row.
    for (int row = 0; row < rows; ++row)
        painter.fillRect(QRectF(bounds.left(), bounds.bottom() - row - 1, bounds.width(), 1), rowColor(row, bounds.height()));
    return rows;
}

void KMDiagramPickerBackgroundView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fillRows(painter, QRectF(rect()));
}
