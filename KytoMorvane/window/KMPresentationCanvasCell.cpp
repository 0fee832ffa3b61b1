/*
 * Paints one thumbnail cell in layers: the backing if selected, then the picture's shadow, the
 * picture, its frame and last the title. Picture and title are placed separately within the same
 * cell frame, one measured from its top and the other from its bottom. The shadow and the picture
 * share the rectangle from iconRect(), so they stay aligned.
 */
#include "window/KMPresentationCanvasCell.h"

#include "Graphics/ShadowRenderer.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The thumbnail's shadow: a little below it, soft, fairly dark.
constexpr qreal kShadowOffsetY = 1;    // points, downwards
constexpr qreal kShadowBlurRadius = 6; // points
constexpr qreal kShadowAlpha = 0.6;

} // namespace

QRectF KMPresentationCanvasCell::iconRect(QSizeF imageSize, const QRectF& frame)
{
    QSizeF size = imageSize;
    if (size.width() > kIconSide || size.height() > kIconSide) {
        // A 150 by 100 picture gets the scale 75 / 150 = 0.5 and becomes 75 by 50; in a
        // 100-point-wide cell it then starts 12.5 points in.
        const qreal scale = kIconSide / std::max(size.width(), size.height());
        size = QSizeF(size.width() * scale, size.height() * scale);
    }
    return QRectF(frame.x() + frame.width() / 2 - size.width() / 2, frame.y() + kIconTopInset, size.width(), size.height());
}

QRectF KMPresentationCanvasCell::iconRect(const QRectF& frame) const
{
    // QImage::size() counts device pixels, so a 150-pixel side at ratio 2 is 75 points and needs
    // no scaling.
    const qreal ratio = m_icon.devicePixelRatio() > 0 ? m_icon.devicePixelRatio() : 1.0;
    return iconRect(QSizeF(m_icon.size()) / ratio, frame);
}

void KMPresentationCanvasCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool selected,
                                                     const QColor& background) const
{
    if (selected) {
        QColor backing = background;
        backing.setAlphaF(float(kSelectedAlpha));
        QPainterPath rounded;
        rounded.addRoundedRect(frame, kSelectedRadius, kSelectedRadius);
        painter.fillPath(rounded, backing);
    }
    drawCanvasIcon(painter, frame);
    drawText(painter, frame);
}

void KMPresentationCanvasCell::drawCanvasIcon(QPainter& painter, const QRectF& frame) const
{
    if (m_icon.isNull())
        return;
    const QRectF target = iconRect(frame);
    const qreal sigma = ShadowRenderer::sigmaForBlurRadius(kShadowBlurRadius);
    const int margin = ShadowRenderer::marginForSigma(sigma);
    const QSize inner(int(std::ceil(target.width())), int(std::ceil(target.height())));
    // The margin on each side gives the blur room to spread; drawing the shadow at minus the
    // margin later puts it back under the picture.
    QImage shape(inner + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter onShape(&shape);
        onShape.drawImage(QRectF(QPointF(margin, margin), target.size()), m_icon);
    }
    const QImage shadow = ShadowRenderer::shadowImage(shape, Color::fromQColor(QColor::fromRgbF(0, 0, 0, float(kShadowAlpha))), sigma);
    painter.drawImage(target.topLeft() + QPointF(-margin, -margin + kShadowOffsetY), shadow);
    painter.drawImage(target, m_icon);
    painter.save();
    painter.setPen(QPen(Qt::gray, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset keeps the one-point stroke inside the picture's edge.
    painter.drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void KMPresentationCanvasCell::drawText(QPainter& painter, const QRectF& frame) const
{
    const QRectF line(frame.x(), frame.y() + frame.height() - kTitleHeight - kTitleBottomInset, frame.width(), kTitleHeight);
    painter.save();
    painter.setPen(Qt::white);
    const QString shown = QFontMetricsF(painter.font()).elidedText(m_title, Qt::ElideRight, line.width());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, shown);
    painter.restore();
}
