#pragma once
// How a category row of the diagram-style sheet draws: no system highlight; a chosen row is a grey
// pill (corner radius half the height less one) titled in white, other rows in dark grey.
#include <QStyledItemDelegate>

class KMDiagramCategoryButtonCell : public QStyledItemDelegate {
public:
    static constexpr qreal kHighlightWhite = 0.45; // grey of a chosen row
    static constexpr qreal kTextWhite = 0.25;      // dark grey of other rows' titles
    static constexpr qreal kFontSize = 12;         // points
    static constexpr qreal kTextHeight = 16;       // points the title's line takes
    static constexpr qreal kRowHeight = 24;        // points

    using QStyledItemDelegate::QStyledItemDelegate;

    // Points, for a frame h points high: floor(h / 2 - 1).
    static qreal cornerRadius(qreal height);
    // The frame inset by the corner radius across and floor((h - 16) / 2) down.
    static QRectF textRect(const QRectF& frame);
    static void draw(QPainter& painter, const QRectF& frame, const QString& title, bool on);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
