/*
 * Builds a toolbar item on QWidgetAction, whose default widget serves as the item's view, and
 * tints images by replacing their colour. The size bounds act on the current view, so setView must
 * come first.
 */
#include "KytoAppKit/KAToolbarItem.h"

#include "Foundation/Bundle.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

KAToolbarItem::KAToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QWidgetAction(parent), m_itemIdentifier(itemIdentifier)
{
    setObjectName(itemIdentifier);
}

void KAToolbarItem::setView(QWidget* view)
{
    setDefaultWidget(view);
}

void KAToolbarItem::setMinSize(const QSize& size)
{
    // Without a view the call is lost, not remembered for a later one.
    if (QWidget* shown = view())
        shown->setMinimumSize(size.isValid() ? size : QSize(0, 0));
}

void KAToolbarItem::setMaxSize(const QSize& size)
{
    if (QWidget* shown = view())
        shown->setMaximumSize(size.isValid() ? size : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

QImage KAToolbarItem::tintedImage(const QImage& image, const QColor& colour)
{
    // This format keeps colour unscaled by alpha, as qRgba writes it. A pixel of alpha 200 under a
    // colour of alpha 128 gets 200 * 128 / 255 = 100.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tinted.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x)
            row[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(row[x]) * colour.alpha() / 255);
    }
    return tinted;
}

bool KAToolbarItem::setUsesTintedImage(const QString& imageName, const Bundle& bundle)
{
    const QString path = bundle.pathForResource(imageName, QStringLiteral("png"));
    QImage image;
    if (path.isEmpty() || !image.load(path))
        return false;
    // Read once, so a later palette change does not recolour the icon.
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
    setIcon(QIcon(QPixmap::fromImage(tintedImage(image, text))));
    m_tinted = true;
    return true;
}
