/*
 * Draws a list row as a title, on a filled pill when selected. paint() and sizeHint() serve Qt's
 * item views, while draw() works with any painter; all share cornerRadius(), so text inset, pill
 * shape and row width agree.
 */
#include "stencils/KMDiagramCategoryButtonCell.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

qreal KMDiagramCategoryButtonCell::cornerRadius(qreal height)
{
    // A height of 20 gives 9, exactly half the 18-point pill left after draw() trims a point above
    // and below, so its ends are round. Tiny heights would go negative and are held at 0.
    return std::max<qreal>(0, std::floor(height / 2 - 1));
}

QRectF KMDiagramCategoryButtonCell::textRect(const QRectF& frame)
{
    const qreal across = cornerRadius(frame.height());
    const qreal down = std::max<qreal>(0, std::floor((frame.height() - kTextHeight) / 2));
    return frame.adjusted(across, down, -across, -down);
}

void KMDiagramCategoryButtonCell::draw(QPainter& painter, const QRectF& frame, const QString& title, bool on)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (on) {
        const qreal radius = cornerRadius(frame.height());
        QPainterPath pill;
        pill.addRoundedRect(frame.adjusted(0, 1, 0, -1), radius, radius);
        painter.fillPath(pill, QColor::fromRgbF(float(kHighlightWhite), float(kHighlightWhite), float(kHighlightWhite)));
    }
    QFont font = painter.font();
    font.setPointSizeF(kFontSize);
    painter.setFont(font);
    painter.setPen(on ? QColor(Qt::white) : QColor::fromRgbF(float(kTextWhite), float(kTextWhite), float(kTextWhite)));
    const QRectF text = textRect(frame);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, int(text.width())));
    painter.restore();
}

void KMDiagramCategoryButtonCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QFont font = option.font;
    painter->setFont(font);
    draw(*painter, QRectF(option.rect), index.data(Qt::DisplayRole).toString(), option.state.testFlag(QStyle::State_Selected));
}

QSize KMDiagramCategoryButtonCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    // Adds the inset textRect() takes from both sides at the standard row height, so a title isn't
    // elided merely because of the rounded ends.
    return QSize(natural.width() + 2 * int(cornerRadius(kRowHeight)), std::max(natural.height(), int(kRowHeight)));
}
