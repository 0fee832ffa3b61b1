#include "inspectors/SelectionCell.h"

#include <QPainter>
#include <QPalette>

void SelectionCell::drawWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette) const
{
    if (m_highlighted)
        painter.fillRect(frame, palette.color(QPalette::Active, QPalette::Highlight));
    QRect text = frame;
    if (!m_image.isNull()) {
        const int side = std::min(frame.height(), frame.width());
        m_image.paint(&painter, QRect(frame.topLeft(), QSize(side, side)));
        text.setLeft(frame.left() + side + 2);
    }
    painter.setPen(palette.color(m_highlighted ? QPalette::HighlightedText : QPalette::ButtonText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, m_title);
}
