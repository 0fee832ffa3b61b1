/*
 * Paints list rows whose indent level travels in the item's data under IndentLevelRole: it is read
 * back through the model index while painting and shifts the rectangle the title is drawn in.
 */
#include "stencils/KMTemplatePickerCell.h"

#include <QListWidgetItem>
#include <QPainter>

void KMTemplatePickerCell::setIndentLevel(QListWidgetItem* item, int level)
{
    item->setData(IndentLevelRole, level);
}

int KMTemplatePickerCell::indentLevel(const QModelIndex& index)
{
    return index.data(IndentLevelRole).toInt();
}

QRectF KMTemplatePickerCell::textRect(const QRectF& frame, int level)
{
    QRectF text = frame;
    // Any level but zero moves the left edge by the same single step: at level 1 a frame from 0 to
    // 200 gives text from 21 to 197.
    if (level != 0)
        text.setLeft(text.left() + kIndentWidth);
    return text.adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset);
}

void KMTemplatePickerCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool on = option.state.testFlag(QStyle::State_Selected);
    const QRectF frame(option.rect);
    painter->save();
    if (on)
        painter->fillRect(frame.adjusted(0, 1, 0, -1), QColor::fromRgbF(float(kHighlightWhite), float(kHighlightWhite), float(kHighlightWhite)));
    QFont font = option.font;
    font.setPointSizeF(kFontSize);
    painter->setFont(font);
    painter->setPen(on ? Qt::white : Qt::black);
    const QRectF text = textRect(frame, indentLevel(index));
    // The title is shortened with the painter's own metrics, so the row font must be set on the
    // painter before this call.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(text.width())));
    painter->restore();
}

QSize KMTemplatePickerCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    // The indent is added whatever the row's level, since the width must hold an indented title
    // too.
    return QSize(natural.width() + int(kIndentWidth), std::max(natural.height(), int(kRowHeight)));
}
