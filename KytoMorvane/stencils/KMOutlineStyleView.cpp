/*
 * Draws a diagram style as a rounded preview with a two-tone border. The document is opened
 * through the style reference, its canvas is rendered to an icon on the first paint, and later
 * paints reuse the cached image.
 */
#include "stencils/KMOutlineStyleView.h"

#include "stencils/KMStencilImages.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/Graphic.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The double border: a wide light line under a narrower lighter one.
constexpr qreal kOuterBorderWidth = 4;
constexpr qreal kInnerBorderWidth = 3;
const QColor kOuterBorder = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
const QColor kInnerBorder = QColor::fromRgbF(0.96f, 0.96f, 0.96f);

} // namespace

GraphDocument* KMOutlineStyleView::document() const
{
    auto* style = dynamic_cast<KMOutlineStyleReference*>(reference());
    if (!style)
        return nullptr;
    return openedDocument([style] { return style->outlineStyleDocument(); });
}

// Measures the frame around the graphics together, so the size follows the drawing and not the
// canvas. The raw pointers in the list are borrowed from the canvas for this call.
QSizeF KMOutlineStyleView::fullImageSize() const
{
    KMModel* canvas = model();
    if (!canvas)
        return QSizeF(0, 0);
    QList<Graphic*> all;
    for (const Ref<Graphic>& graphic : canvas->graphics())
        all.append(graphic.get());
    return KMModel::frameForGraphics(all).size();
}

QImage KMOutlineStyleView::resourceDragImage() { return KMStencilImages::imageNamed(QStringLiteral("DiagramStyle")); }

void KMOutlineStyleView::drawContents(QPainter& painter)
{
    if (!hasCachedImage())
        if (KMModel* canvas = model())
            setCachedImage(KMOutlineStyleReference::outlineStyleIconImageWithSides(QSizeF(kIconSide, kIconSide), canvas));
    const QRectF target = imageRect();
    QPainterPath rounded;
    rounded.addRoundedRect(target, kCornerRadius, kCornerRadius);
    const QImage preview = image();
    if (!preview.isNull()) {
        // The clip must end before the border is drawn: the border straddles the path, and its
        // outer half would be cut off.
        painter.save();
        painter.setClipPath(rounded);
        painter.drawImage(target, preview);
        painter.restore();
    }
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kOuterBorder, kOuterBorderWidth));
    painter.drawPath(rounded);
    // Same path, thinner pen: 4 - 3 leaves half a point of the darker line visible on both sides.
    painter.setPen(QPen(kInnerBorder, kInnerBorderWidth));
    painter.drawPath(rounded);
    painter.restore();
}
