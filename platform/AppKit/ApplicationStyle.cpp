#include "AppKit/ApplicationStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyleOption>

#include <cmath>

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
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), size), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new OverflowChevronEngine(m_orientation); }

private:
    Qt::Orientation m_orientation;
};

// Calls draw once for each tile of area (the painter's coordinates, which must be device pixels
// moved by whole pixels), the painter clipped to the tile; the tiles at the edges reach out
// without bound, so that whatever draw paints outside area is painted once too. Under any other
// painter draw is called once.
template <typename Draw>
void drawInTiles(QPainter* painter, const QRect& area, Draw draw)
{
    constexpr int kSide = ApplicationStyle::kTileSide;
    constexpr int kFar = 1 << 24; // device pixels: beyond any widget
    QPaintEngine* engine = painter ? painter->paintEngine() : nullptr;
    const QTransform toDevice = engine ? painter->deviceTransform() : QTransform();
    const bool wholePixelMove = toDevice.type() <= QTransform::TxTranslate && toDevice.dx() == std::floor(toDevice.dx())
                                && toDevice.dy() == std::floor(toDevice.dy());
    if (!engine || engine->type() != QPaintEngine::Raster || !wholePixelMove || (area.width() <= kSide && area.height() <= kSide)) {
        draw();
        return;
    }
    // Cuts at every kSide pixels from the area's start, inside it only.
    const auto cuts = [](int from, int length) {
        QList<int> at{-kFar};
        for (int cut = from + kSide; cut < from + length; cut += kSide)
            at.append(cut);
        at.append(kFar);
        return at;
    };
    const QList<int> columns = cuts(area.x(), area.width());
    const QList<int> rows = cuts(area.y(), area.height());
    for (qsizetype row = 0; row + 1 < rows.size(); ++row) {
        for (qsizetype column = 0; column + 1 < columns.size(); ++column) {
            painter->save();
            painter->setClipRect(QRect(QPoint(columns[column], rows[row]), QPoint(columns[column + 1] - 1, rows[row + 1] - 1)),
                                 Qt::IntersectClip);
            draw();
            painter->restore();
        }
    }
}

} // namespace ApplicationStyleDetail

ApplicationStyle::ApplicationStyle() = default;

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        return QIcon(new ApplicationStyleDetail::OverflowChevronEngine(Qt::Horizontal));
    if (standardIcon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new ApplicationStyleDetail::OverflowChevronEngine(Qt::Vertical));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void ApplicationStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element != CE_ToolBar || !option) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    ApplicationStyleDetail::drawInTiles(painter, option->rect,
                                        [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void ApplicationStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                          const QWidget* widget) const
{
    const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
    if (!bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QStyleOptionSlider groove(*bar);
    groove.subControls &= SC_ScrollBarGroove;
    if (groove.subControls)
        QProxyStyle::drawComplexControl(control, &groove, painter, widget);
    QStyleOptionSlider rest(*bar);
    rest.subControls &= ~SC_ScrollBarGroove;
    if (rest.subControls)
        ApplicationStyleDetail::drawInTiles(painter, rest.rect,
                                            [&] { QProxyStyle::drawComplexControl(control, &rest, painter, widget); });
}
