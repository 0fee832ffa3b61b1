/*
 * Paints a tool button in three layers: the style's bezel, the icon at a fixed left offset, and an
 * arrow at the right. paintEvent() only fills in the style option; drawButton() is static, so
 * other tool buttons can be drawn alike.
 */
#include "stencils/KMContextButtonCell.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

constexpr QSize kArrowSize{7, 4}; // points

} // namespace

QImage KMContextButtonCell::contextArrow()
{
    // Drawn once, on first use, and shared afterwards; callers get a QImage that shares its
    // pixels.
    static const QImage arrow = [] {
        QImage image(kArrowSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath down;
        down.moveTo(0, 0);
        down.lineTo(kArrowSize.width(), 0);
        down.lineTo(kArrowSize.width() / 2.0, kArrowSize.height());
        down.closeSubpath();
        painter.fillPath(down, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        return image;
    }();
    return arrow;
}

QRectF KMContextButtonCell::imageFrame(const QRectF& frame)
{
    QRectF moved = frame;
    moved.moveLeft(kImageX);
    return moved;
}

QPointF KMContextButtonCell::arrowOrigin(const QRectF& bounds, const QRectF& imageFrame, QSizeF arrowSize)
{
    // For a button 40 wide, x is 40 - 7 - 3 = 30.
    return QPointF(bounds.right() - arrowSize.width() - kArrowRightGap, imageFrame.y() + kArrowDrop);
}

void KMContextButtonCell::paintEvent(QPaintEvent*)
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    drawButton(*this, option);
}

void KMContextButtonCell::drawButton(QToolButton& button, QStyleOptionToolButton option)
{
    QStylePainter painter(&button);
    const QIcon icon = option.icon;
    // Icon and text are taken out of the option, a copy, so the style draws the bezel alone and
    // doesn't place its own icon under the one painted below.
    option.icon = QIcon();
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QSize iconSize = option.iconSize;
    const QRectF bounds(button.rect());
    const QRectF frame = imageFrame(QRectF(QPointF(0, (bounds.height() - iconSize.height()) / 2), QSizeF(iconSize)));
    if (!icon.isNull())
        icon.paint(&painter, frame.toRect());
    const QImage arrow = contextArrow();
    painter.drawImage(arrowOrigin(bounds, frame, QSizeF(arrow.size())), arrow);
}
