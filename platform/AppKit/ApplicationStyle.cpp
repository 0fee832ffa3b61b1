/*
 * Supplies the two toolbar overflow icons from a drawing engine and leaves other standard icons to
 * the proxied style. The engine draws one shape, along the x axis, and turns it for vertical
 * toolbars. Pixmap requests end in the same paint call, on a cleared pixmap, so direct painting
 * and pixmaps match.
 */
#include "AppKit/ApplicationStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyleOption>

namespace ApplicationStyleDetail {

// Two chevrons pointing along the toolbar: right for a horizontal one, down for a vertical one.
class OverflowChevronEngine : public QIconEngine {
public:
    explicit OverflowChevronEngine(Qt::Orientation orientation) : m_orientation(orientation) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QApplication::palette();
        const QColor ink = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
        // Measured along the toolbar and across it, the pair takes most of the icon's length.
        const bool across = m_orientation == Qt::Horizontal;
        // For a 20 x 20 icon, width is 5.6 and reach is min(6, 6.72) = 6. The chevrons then span
        // -6.4 to -0.8 and 0.8 to 6.4, symmetric about the centre that the painter is moved to.
        const qreal length = across ? rect.width() : rect.height();
        const qreal breadth = across ? rect.height() : rect.width();
        const qreal width = length * 0.28;
        const qreal reach = qMin(breadth * 0.3, width * 1.2);
        QPainterPath path;
        for (const qreal start : {-length * 0.32, length * 0.04}) {
            path.moveTo(start, -reach);
            path.lineTo(start + width, 0);
            path.lineTo(start, reach);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(QRectF(rect).center());
        // Qt's y axis points down, so a positive quarter turn takes right to down.
        if (!across)
            painter->rotate(90);
        painter->setPen(QPen(ink, qMax<qreal>(1.0, length / 10.0), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter->drawPath(path);
        painter->restore();
    }

    // Qt's defaults leave the pixmap's background as it comes; the chevrons need a clear one.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is changed and returned.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), size), mode, state);
        }
        // Set only after painting, because size is in device pixels. At scale 2 a 32 x 32 pixmap
        // is painted over all 32 units and shown as 16 x 16; set earlier, the chevrons would come
        // out twice too large.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new OverflowChevronEngine(m_orientation); }

private:
    Qt::Orientation m_orientation;
};

} // namespace ApplicationStyleDetail

ApplicationStyle::ApplicationStyle() = default;

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // QIcon takes ownership of the engine.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        return QIcon(new ApplicationStyleDetail::OverflowChevronEngine(Qt::Horizontal));
    if (standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new ApplicationStyleDetail::OverflowChevronEngine(Qt::Vertical));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
