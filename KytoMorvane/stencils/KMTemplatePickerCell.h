#pragma once
// How a row of a template category list draws: no system highlight; a chosen row is filled with
// dark grey and titled in white, other rows in black; an indented row (a category under "All")
// starts 18 points further right.
#include <QStyledItemDelegate>

class QListWidgetItem;

class KMTemplatePickerCell : public QStyledItemDelegate {
public:
    static constexpr int IndentLevelRole = Qt::UserRole + 1;
    static constexpr qreal kIndentWidth = 18;        // points per level
    static constexpr qreal kTextInset = 3;           // points on every side
    static constexpr qreal kFontSize = 12;           // points
    static constexpr qreal kHighlightWhite = 0.45;   // grey of a chosen row
    static constexpr qreal kRowHeight = 22;          // points

    using QStyledItemDelegate::QStyledItemDelegate;

    static void setIndentLevel(QListWidgetItem* item, int level);
    static int indentLevel(const QModelIndex& index);
    // The rectangle the title is drawn in, for a row's frame.
    static QRectF textRect(const QRectF& frame, int indentLevel);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
