/*
 * Draws the kit's named image afresh at each call, once for plain and once for double-density
 * screens, and returns both in one icon.
 */
#include "KytoAppKit/KAImages.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

const QString KAAddImageName = QStringLiteral("KAAdd");

namespace {

constexpr qreal kPlusStroke = 2.0; // points
constexpr qreal kPlusInset = 4.0;  // points from each edge to the arms' ends

QPixmap plusSign(qreal scale)
{
    QPixmap pixmap(QSize(KAImageSize, KAImageSize) * scale);
    // Set before the painter opens, so that drawing is in points: at scale 2 the pixmap has 32
    // pixels a side, yet the arms still run from 4 to 12.
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), kPlusStroke, Qt::SolidLine, Qt::FlatCap));
    const qreal middle = KAImageSize / 2.0;
    painter.drawLine(QPointF(kPlusInset, middle), QPointF(KAImageSize - kPlusInset, middle));
    painter.drawLine(QPointF(middle, kPlusInset), QPointF(middle, KAImageSize - kPlusInset));
    return pixmap;
}

} // namespace

QIcon KAImageNamed(const QString& name)
{
    if (name != KAAddImageName)
        return {};
    QIcon icon;
    for (qreal scale : {1.0, 2.0})
        icon.addPixmap(plusSign(scale));
    return icon;
}
