// The badge that marks a graphic with a click action: a blue patch with a pictogram of the kind,
// and a darkened copy for while it is pressed.
#include "graphics/Link.h"

#include "graphics/Graphic.h"

#include "Graphics/Image.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace LinkBadgeDetail {

// Sets the badge's size and the divisor in drawActionImage. The coordinates below are literals for
// a side of 24 and do not follow a change made here.
constexpr qreal kLinkBadgeSide = 24; // points
const QColor kPatchLight(110, 170, 240);
const QColor kPatchDark(30, 90, 190);
const QColor kPatchRim(255, 255, 255);
const QColor kPictogram(255, 255, 255);
// The pressed badge: dark grey at half strength over the badge's own pixels only.
const QColor kPressedShade(64, 64, 64, 128);

enum class Pictogram { Address, Script, Jump, Layers, File };

Pictogram pictogramFor(int linkType, const QString& fullPath)
{
    switch (linkType) {
    case Link::CompiledScript:
    case Link::ScriptSource:
        return Pictogram::Script;
    case Link::DocumentJumpType:
        return Pictogram::Jump;
    case Link::LayersAction:
        return Pictogram::Layers;
    case Link::URL:
    case Link::FileReferenceType:
        // The disk is asked when the badge is drawn: a path that exists shows a page, while a web
        // address or a missing file shows the globe. The cached badges keep the answer from their
        // first drawing.
        return !fullPath.isEmpty() && QFileInfo::exists(fullPath) ? Pictogram::File : Pictogram::Address;
    default:
        return Pictogram::File;
    }
}

// Drawn in a 24 × 24 unit square.
void drawPictogram(QPainter& painter, Pictogram pictogram)
{
    painter.setPen(QPen(kPictogram, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (pictogram) {
    case Pictogram::Address: // a globe
        painter.drawEllipse(QPointF(12, 12), 6, 6);
        painter.drawEllipse(QPointF(12, 12), 2.6, 6);
        painter.drawLine(QPointF(6, 12), QPointF(18, 12));
        break;
    case Pictogram::Script: { // a page of lines with a curled top
        QPainterPath page;
        page.moveTo(8, 18);
        page.lineTo(8, 7);
        page.cubicTo(8, 5, 10, 5, 10, 7);
        page.lineTo(17, 7);
        page.lineTo(17, 18);
        page.closeSubpath();
        painter.drawPath(page);
        for (const qreal y : {10.5, 13.0, 15.5})
            painter.drawLine(QPointF(10.5, y), QPointF(15, y));
        break;
    }
    case Pictogram::Jump: { // an arrow bending onwards
        QPainterPath arrow;
        arrow.moveTo(7, 17);
        arrow.cubicTo(7, 11, 10, 9, 16, 9);
        painter.drawPath(arrow);
        // The brush is set only after the curve is drawn; QPainter would otherwise fill the open
        // path as if it were closed.
        painter.setBrush(kPictogram);
        painter.drawPolygon(QPolygonF({QPointF(15, 5.5), QPointF(19, 9), QPointF(15, 12.5)}));
        break;
    }
    case Pictogram::Layers: // two sheets, one over the other
        // The lower sheet comes first. It spans y 11 to 18 and the upper one 6.5 to 13.5, so the
        // upper sheet's fill hides the lower outline where they overlap.
        for (const qreal y : {14.5, 10.0}) {
            painter.setBrush(y < 12 ? kPatchDark : Qt::NoBrush);
            painter.drawPolygon(QPolygonF({QPointF(12, y - 3.5), QPointF(18, y), QPointF(12, y + 3.5), QPointF(6, y)}));
        }
        break;
    case Pictogram::File: { // a page with a turned corner
        QPainterPath page;
        page.moveTo(8, 6);
        page.lineTo(14, 6);
        page.lineTo(17, 9);
        page.lineTo(17, 18);
        page.lineTo(8, 18);
        page.closeSubpath();
        painter.drawPath(page);
        painter.drawPolyline(QPolygonF({QPointF(14, 6), QPointF(14, 9), QPointF(17, 9)}));
        break;
    }
    }
}

} // namespace LinkBadgeDetail

using namespace LinkBadgeDetail;

void Link::drawActionImage(QPainter& painter, qreal side) const
{
    // The scale, pen and brush set below must not reach the caller, since makeBadge goes on
    // painting in its own units afterwards.
    painter.save();
    // Multiplies the caller's own scale: a side of 48 doubles the pictogram, and the badge's 24
    // leaves it as it is.
    painter.scale(side / kLinkBadgeSide, side / kLinkBadgeSide);
    drawPictogram(painter, pictogramFor(m_linkType, fullPath()));
    painter.restore();
}

Ref<Image> Link::makeBadge(bool pressed) const
{
    QImage bitmap = Graphic::blankHandleBitmap(kLinkBadgeSide);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are points, and the painter turns them into the bitmap's pixels.
    painter.scale(Graphic::kHandlePixelsPerPoint, Graphic::kHandlePixelsPerPoint);
    // The centre lies up and left of the disc's, which puts the light there. The disc's far edge
    // is about 13.6 from it, beyond the radius of 11, and stays in the dark end colour.
    QRadialGradient patch(QPointF(10, 9), 11);
    patch.setColorAt(0, kPatchLight);
    patch.setColorAt(1, kPatchDark);
    painter.setPen(QPen(kPatchRim, 1.5));
    painter.setBrush(patch);
    painter.drawEllipse(QPointF(12, 12), 10, 10);
    drawActionImage(painter, kLinkBadgeSide);
    if (pressed) {
        // The rectangle covers the whole square, but this mode keeps the alpha already in the
        // bitmap, so the corners outside the disc stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(QRectF(0, 0, kLinkBadgeSide, kLinkBadgeSide), kPressedShade);
    }
    // Painting has to be finished before the bitmap is handed on to the image.
    painter.end();
    return Image::imageWithBitmap(bitmap, QSizeF(kLinkBadgeSide, kLinkBadgeSide));
}

Ref<Image> Link::linkImage()
{
    // Made once and then shared by later calls; the link type does not change after construction,
    // so the pictogram's kind stays right.
    if (!m_linkImage)
        m_linkImage = makeBadge(false);
    return m_linkImage;
}

Ref<Image> Link::alternateLinkImage()
{
    if (!m_alternateLinkImage)
        m_alternateLinkImage = makeBadge(true);
    return m_alternateLinkImage;
}
