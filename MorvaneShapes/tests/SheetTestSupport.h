#pragma once
// Reference sheets: graphics set out cell by cell on a canvas and drawn off-screen at full size,
// to be compared with a reference picture.
#include "document/KMModel.h"
#include "graphics/RenderingView.h"

#include <QImage>
#include <QRectF>

namespace SheetTest {

// Cells of one size in rows of `columns`, filled left to right from the top left.
struct SheetGrid {
    int columns;
    QSizeF cell; // points

    // A rectangle of the given size at inset from the top left of cell index.
    QRectF place(qsizetype index, QPointF inset, QSizeF size) const
    {
        const QPointF corner(qreal(index % columns) * cell.width(), qreal(index / columns) * cell.height());
        return QRectF(corner + inset, size);
    }

    // The canvas drawn over the rows that count cells fill.
    QImage render(KMModel* canvas, qsizetype count) const
    {
        const qsizetype rows = (count + columns - 1) / columns;
        RenderingView view(1.0);
        return view.imageOfModel(canvas, QRectF(0, 0, columns * cell.width(), qreal(rows) * cell.height()));
    }
};

} // namespace SheetTest
