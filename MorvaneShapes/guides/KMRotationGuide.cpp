/*
 * Marks each rotating graphic with an upright arrow from its centre, a second hand in the turned
 * direction and a small arc between the two. The path is built anew from the graphic's current
 * centre, height and rotation at each draw, and the bounds use the same radius as the path.
 */
#include "guides/KMRotationGuide.h"

#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace {
// The radius is half the graphic's height, never less than kRotationMarkMinimumRadius.
constexpr qreal kRotationMarkMinimumRadius = 16; // points
constexpr qreal kRotationMarkArcRadius = 7;      // points
} // namespace

KMRotationGuide::KMRotationGuide(Graphic* rotating)
{
    addGraphic(rotating);
}

void KMRotationGuide::addGraphic(Graphic* graphic)
{
    if (graphic)
        m_graphics.append(Ref<Graphic>(graphic));
}

// Keeps the graphic added first, which is the constructor's unless that was null.
void KMRotationGuide::removeAdditionalGraphics()
{
    if (m_graphics.size() > 1)
        m_graphics.resize(1);
}

qreal KMRotationGuide::markRadius(const Graphic* graphic)
{
    const qreal half = graphic->bounds().height() / 2;
    return half > kRotationMarkMinimumRadius ? half : kRotationMarkMinimumRadius;
}

QPainterPath KMRotationGuide::guidePathForGraphic(const Graphic* graphic, qreal p)
{
    const qreal r = markRadius(graphic);
    const QPointF c = graphic->center();
    const qreal X = snapToPixel(c.x(), p) + p / 2;
    const qreal Y = snapToPixel(c.y(), p) + p / 2;
    QPainterPath path;
    path.moveTo(X, Y);
    path.lineTo(X, Y - r);
    path.moveTo(X - kArrowheadHalfWidth, Y - r + kArrowheadLength);
    path.lineTo(X, Y - r);
    path.moveTo(X + kArrowheadHalfWidth, Y - r + kArrowheadLength);
    path.lineTo(X, Y - r);
    // fmod keeps the sign of the rotation, so a negative one is lifted into 0 to 360: -90 becomes
    // 270.
    qreal theta = std::fmod(qreal(graphic->rotation()), 360.0);
    if (theta < 0)
        theta += 360;
    if (theta != 0) {
        const qreal a = theta * 2 * M_PI / 360;
        path.moveTo(X, Y);
        // Measured from upright, with y growing downwards: 90 gives the point (X + r, Y), to the
        // right of the centre.
        path.lineTo(X + r * std::sin(a), Y - r * std::cos(a));
        // The arc begins at this top point; without the move, arcTo would join it to the end of
        // the hand with a stray line.
        path.moveTo(X, Y - kRotationMarkArcRadius);
        // From upright to the turned direction the short way: k degrees one way up to 180,
        // else 360 - k the other way. Angles count the other way round on the flipped canvas.
        const int k = int(theta);
        // For 270 the sweep is -90, which arcTo receives as +90 and draws from the top over to the
        // left, where the hand points. Exactly 180 stays positive.
        const qreal sweep = k > 180 ? k - 360 : k;
        path.arcTo(QRectF(X - kRotationMarkArcRadius, Y - kRotationMarkArcRadius, 2 * kRotationMarkArcRadius, 2 * kRotationMarkArcRadius), 90, -sweep);
    }
    return path;
}

void KMRotationGuide::drawGuidePathForGraphic(KMAbstractDrawingView* view, Graphic* graphic, qreal lineWidth) const
{
    strokeInView(view, guidePathForGraphic(graphic, pixelSize(view)), lineWidth);
}

QRectF KMRotationGuide::drawingBoundsInView(KMAbstractDrawingView* view) const
{
    Q_UNUSED(view);
    QRectF bounds;
    for (const Ref<Graphic>& graphic : m_graphics) {
        // Both hands are d long, so this square holds them at any rotation, and the arc as well,
        // its radius being below the minimum d.
        const qreal d = markRadius(graphic.get());
        const QPointF c = graphic->center();
        bounds = unite(bounds, QRectF(c.x() - d, c.y() - d, 2 * d, 2 * d));
    }
    return bounds;
}

void KMRotationGuide::drawInView(KMAbstractDrawingView* view)
{
    const qreal p = pixelSize(view);
    // Backwards, so that the first graphic's mark is stroked last and lies on top.
    for (auto it = m_graphics.crbegin(); it != m_graphics.crend(); ++it)
        drawGuidePathForGraphic(view, it->get(), p);
}
