#pragma once
// Draws the row of the divider tool in the tool table: no text, a thin grey line across the
// middle, kept 7 points from both edges of the table.
#include <QRectF>
#include <QStyledItemDelegate>

class KMDividerLineCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr qreal kEdgeInset = 7; // points, from the table's left and right edges

    // The line in the cell frame: height 1 at ⌊frame middle − 2⌋, cut to the view's bounds inset
    // by kEdgeInset on both sides.
    static QRectF lineRect(const QRectF& frame, const QRectF& viewBounds);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
