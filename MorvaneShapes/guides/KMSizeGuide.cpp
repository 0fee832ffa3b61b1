/*
 * Collects graphics and draws beside each frame a dimension mark: two extension lines, a dimension
 * line and two arrowheads. One flag for the whole guide picks the width mark below the frame or
 * the height mark to its right. Drawing builds each mark with the static path method and strokes
 * it, while the bounds method works out the covered area by its own arithmetic, so a change to the
 * mark's geometry has to be made in both.
 */
#include "guides/KMSizeGuide.h"

#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"

#include <QPainterPath>

#include <cmath>

namespace {
// The mark stands off the frame: extension lines from kSizeMarkExtensionStart to kSizeMarkExtensionEnd past the
// edge, the dimension line between them, arrowheads kArrowheadLength long and kArrowheadHalfWidth wide.
constexpr qreal kSizeMarkExtensionStart = 7; // points
// The 18-point strips in drawingBoundsInView are this reach plus one; raising it alone would let
// the lines run outside the reported bounds.
constexpr qreal kSizeMarkExtensionEnd = 17;  // points
constexpr qreal kSizeMarkDimensionOffset = 12; // points
} // namespace

// Order matters: the graphic added last supplies guidedSize. Null is ignored, and a graphic added
// twice is kept and drawn twice.
void KMSizeGuide::addGraphic(Graphic* graphic)
{
    if (graphic)
        m_graphics.append(Ref<Graphic>(graphic));
}

void KMSizeGuide::addGraphics(const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics)
        addGraphic(graphic);
}

QSizeF KMSizeGuide::guidedSize() const
{
    return m_graphics.isEmpty() ? QSizeF() : m_graphics.last()->frame().size();
}

QPainterPath KMSizeGuide::markPath(const QRectF& frame, bool forWidth)
{
    const qreal x = frame.x();
    const qreal y = frame.y();
    const qreal R = frame.x() + frame.width();
    const qreal B = frame.y() + frame.height();
    QPainterPath path;
    if (forWidth) {
        // Rounding down puts the line on a whole coordinate: a bottom edge at 100.4 gives 112,
        // with extension lines from 107.4 to 117.4.
        const qreal Yd = std::floor(B + kSizeMarkDimensionOffset);
        for (const qreal at : {x, R}) {
            path.moveTo(at, B + kSizeMarkExtensionStart);
            path.lineTo(at, B + kSizeMarkExtensionEnd);
        }
        // Each arrowhead is an open chevron whose tip stops one point inside the extension line it
        // points at.
        path.moveTo(x + kArrowheadLength, Yd + kArrowheadHalfWidth);
        path.lineTo(x + 1, Yd);
        path.lineTo(x + kArrowheadLength, Yd - kArrowheadHalfWidth);
        path.moveTo(R - kArrowheadLength, Yd + kArrowheadHalfWidth);
        path.lineTo(R - 1, Yd);
        path.lineTo(R - kArrowheadLength, Yd - kArrowheadHalfWidth);
        path.moveTo(x, Yd);
        path.lineTo(R, Yd);
    } else {
        const qreal Xd = std::floor(R + kSizeMarkDimensionOffset);
        for (const qreal at : {B, y}) {
            path.moveTo(R + kSizeMarkExtensionStart, at);
            path.lineTo(R + kSizeMarkExtensionEnd, at);
        }
        path.moveTo(Xd + kArrowheadHalfWidth, B - kArrowheadLength);
        path.lineTo(Xd, B - 1);
        path.lineTo(Xd - kArrowheadHalfWidth, B - kArrowheadLength);
        path.moveTo(Xd + kArrowheadHalfWidth, y + kArrowheadLength);
        path.lineTo(Xd, y + 1);
        path.lineTo(Xd - kArrowheadHalfWidth, y + kArrowheadLength);
        path.moveTo(Xd, B);
        path.lineTo(Xd, y);
    }
    return path;
}

void KMSizeGuide::drawGuidePathForGraphic(KMAbstractDrawingView* view, Graphic* graphic, qreal lineWidth) const
{
    strokeInView(view, markPath(graphic->frame(), m_isForWidth), lineWidth);
}

QRectF KMSizeGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    Q_UNUSED(view);
    QRectF bounds;
    for (const Ref<Graphic>& graphic : m_graphics) {
        const QRectF f = graphic->frame();
        const qreal R = f.x() + f.width();
        const qreal B = f.y() + f.height();
        if (m_isForWidth) {
            const qreal Yd = std::floor(B + kSizeMarkDimensionOffset);
            bounds = unite(bounds, QRectF(f.x(), B, f.width() + 1, 18));
            bounds = unite(bounds, QRectF(R - kArrowheadLength, Yd, 2, 8));
            bounds = unite(bounds, QRectF(f.x() + kArrowheadLength, Yd, 2, 8));
        } else {
            const qreal Xd = std::floor(R + kSizeMarkDimensionOffset);
            bounds = unite(bounds, QRectF(R, f.y(), 18, f.height() + 1));
            bounds = unite(bounds, QRectF(Xd, B - kArrowheadLength, 2, 8));
            bounds = unite(bounds, QRectF(Xd, f.y() + kArrowheadLength, 2, 8));
        }
    }
    return bounds;
}

void KMSizeGuide::drawInView(KMAbstractDrawingView* view)
{
    const qreal p = pixelSize(view);
    // Backwards, so the first graphic's mark is painted last and lies on top where marks overlap.
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        drawGuidePathForGraphic(view, it->get(), p);
}
