/*
 * Draws a fixed set of icons and a background in code, with no image files to load. imageNamed
 * runs the drawing functions on its first call and keeps the pictures in a static hash, so later
 * calls are lookups. The shapes use fixed coordinates for a 32-pixel square, or 16 for the view
 * modes; changing kIconSide alone would not scale them.
 */
#include "stencils/KMStencilImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconSide = 32;       // pixels; drawn smaller in title bars and drags
constexpr int kBackgroundSide = 64; // pixels; scaled over the whole tile

QImage stencilIcon(const QColor& sheet, bool missing)
{
    QImage icon(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    // New QImage pixels are undefined, so the icon is cleared before anything is painted.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet with three shapes on it, as a stencil holds them.
    p.setPen(QPen(QColor(80, 80, 80), 1.5));
    p.setBrush(sheet);
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 3, 3);
    // Slightly translucent, so the sheet's colour shows through the shapes.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRect(QRectF(7, 7, 8, 8));
    p.drawEllipse(QRectF(17, 7, 8, 8));
    QPainterPath triangle;
    triangle.moveTo(16, 17);
    triangle.lineTo(24, 25);
    triangle.lineTo(8, 25);
    triangle.closeSubpath();
    p.drawPath(triangle);
    // Drawn last so that the red cross lies over the shapes.
    if (missing) {
        p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(26, 26));
        p.drawLine(QPointF(26, 6), QPointF(6, 26));
    }
    return icon;
}

QImage diagramStyle()
{
    QImage icon(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // A small tree: a root over two children.
    p.setPen(QPen(QColor(80, 80, 80), 1.5));
    // Lines before boxes: the boxes then cover the ends, since (16, 10) lies inside the root and
    // (8, 22) and (24, 22) inside the children.
    p.drawLine(QPointF(16, 10), QPointF(8, 22));
    p.drawLine(QPointF(16, 10), QPointF(24, 22));
    p.setBrush(QColor(120, 170, 220));
    p.drawRoundedRect(QRectF(10, 4, 12, 8), 2, 2);
    p.setBrush(QColor(220, 170, 110));
    p.drawRoundedRect(QRectF(2, 20, 12, 8), 2, 2);
    p.drawRoundedRect(QRectF(18, 20, 12, 8), 2, 2);
    return icon;
}

// The search list's icon: a magnifying glass.
QImage magnifier()
{
    QImage icon(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 70), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(200, 225, 250, 160));
    p.drawEllipse(QRectF(4, 4, 16, 16));
    // The circle has its centre at (12, 12) and a radius of 8, so its rim on the diagonal is near
    // 17.7; the handle starts just beyond it.
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    return icon;
}

// The view-mode segments, black on clear to be tinted: a whole sheet, or a row of wells.
QImage viewModeImage(bool wells)
{
    QImage icon(kIconSide / 2, kIconSide / 2, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    if (wells) {
        // Left edges fall at 1.5, 6.2 and 10.9; the last well ends at 14.5, inside the 16 pixels.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(1.5 + i * 4.7, 5.5, 3.6, 5));
    } else {
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // Set after the outline, which stays hollow; the two shapes below are filled.
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(4, 5, 3, 3));
        p.drawRect(QRectF(9, 8, 3.5, 3));
    }
    return icon;
}

QImage background()
{
    QImage image(kBackgroundSide, kBackgroundSide, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient shade(0, 0, 0, kBackgroundSide);
    shade.setColorAt(0, QColor::fromRgbF(0.97f, 0.97f, 0.97f));
    shade.setColorAt(1, QColor::fromRgbF(0.93f, 0.93f, 0.93f));
    // Opaque and covering the whole image, so no clearing is needed first.
    p.fillRect(image.rect(), shade);
    return image;
}

} // namespace

QImage KMStencilImages::imageNamed(const QString& name)
{
    static const QHash<QString, QImage> images{
        {QStringLiteral("GenericPalette"), stencilIcon(QColor(120, 170, 220), false)},
        {QStringLiteral("NonNativePalette"), stencilIcon(QColor(220, 170, 110), false)},
        {QStringLiteral("MissingPalette"), stencilIcon(QColor(190, 190, 190), true)},
        {QStringLiteral("StencilBackground"), background()},
        {QStringLiteral("DiagramStyle"), diagramStyle()},
        {QStringLiteral("Spotlight"), magnifier()},
        {QStringLiteral("Stencil-Full"), viewModeImage(false)},
        {QStringLiteral("Stencil-Wells"), viewModeImage(true)},
    };
    // An unknown name gives a null image. The copy returned shares its pixels with the stored one
    // until it is changed.
    return images.value(name);
}
