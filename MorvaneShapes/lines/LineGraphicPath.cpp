// The path a line draws, built lazily from its points by the line type (straight, curved,
// orthogonal, Bézier) with rounded corners and placed line ends; the bounds that follow from
// the points; drawing and hit testing.
#include "lines/LineGraphic.h"

#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "geometry/RoundedCorners.h"
#include "geometry/SmoothCurves.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "lines/LineSet.h"
#include "shapes/LineEnd.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"

#include "Graphics/GraphicsContext.h"
#include "Graphics/Image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

// Only the right and bottom edges move, so the top left corner stays put. A level line from (10,
// 20) to (90, 20) has bounds of height 0, and Qt counts a rectangle without height as empty,
// intersecting nothing.
QRectF LineGraphic::withMinimumSide(QRectF r)
{
    r.setWidth(std::max<qreal>(r.width(), kMinimumSide));
    r.setHeight(std::max<qreal>(r.height(), kMinimumSide));
    return r;
}

// The pointer leads to the member itself, so its contents change with the next rebuild. A caller
// that asks other lines for their routes while reading it should take a copy first, as
// findSharedOrthogonalPathComponents() does.
const BezierPath* LineGraphic::bezierPath() const
{
    // The path is a cache of the points: building it does not change what the line is.
    auto* self = const_cast<LineGraphic*>(this);
    if (!m_isValid)
        self->computePath();
    return &m_path;
}

QRectF LineGraphic::bounds() const
{
    if (!m_isValid)
        const_cast<LineGraphic*>(this)->computePath();
    return Graphic::bounds();
}

void LineGraphic::computePath()
{
    // m_isValid stays false until the end, so a call to bezierPath() or bounds() during the build
    // comes back here. It returns at once instead of recursing, and its caller sees the path as
    // far as it has got.
    if (m_computingPath)
        return;
    m_computingPath = true;
    LineStyleElement* element = lineElement();
    const float width = element ? element->lineWidth() : 1.0f;
    const float gap = element ? element->gapWidth() : 0.0f;
    LineEnd* headEnd = element ? element->headArrow() : nullptr;
    LineEnd* tailEnd = element ? element->tailArrow() : nullptr;
    // The widths go in before the build, because computeBiases() measures an orthogonal line's
    // stand-off from its line ends.
    for (LineEnd* end : {headEnd, tailEnd})
        if (end)
            end->setLineWidthAndGapWidth(width, gap);

    buildPath(element);
    if (element && element->cornerRadius() != 0)
        m_path = replaceCornersWithRadius(m_path, element->cornerRadius(), false);

    if (tailEnd && pointCount() > 0)
        tailEnd->setOrigin(pointAtIndex(0));
    if (headEnd && pointCount() > 0)
        headEnd->setOrigin(pointAtIndex(pointCount() - 1));

    computeBounds();
    // Set after the corners are rounded, since that step replaces m_path as a whole.
    m_path.setLineWidth(width);
    m_computingPath = false;
    m_isValid = true;
    // By now the path counts as valid, so attached graphics that ask for it get the finished one.
    // The flag is cleared before the call so that a nested computation does not notify them again.
    if (m_notifyConnectionsAfterComputingBounds) {
        m_notifyConnectionsAfterComputingBounds = false;
        resetConnectionsAtIndex(0);
    }
}

void LineGraphic::buildPath(LineStyleElement* element)
{
    const qint32 type = lineType();
    if (type == LineStyleElement::OrthogonalLine) {
        // Comes before routing because it may move the first point to the line set's common start,
        // and it settles the biases and stand-off that routeOrthogonalPath() passes on.
        computeBiases();
        // Built aside so that m_path still holds the previous path for the comparison below.
        BezierPath routed;
        routed.setLineWidth(element ? element->lineWidth() : 1.0f);
        routeOrthogonalPath(routed);
        // A route that comes out as before leaves the other lines of the set alone.
        if (!isEqualToBezierPath(routed, &m_path)) {
            m_path = routed;
            // The local reference keeps the set alive even if this line leaves it during the call.
            if (const Ref<LineSet> set = m_lineSet)
                set->componentDidChange(this);
        }
        m_isDrawingPathValid = false;
        m_baseDisplayPath.reset();
    } else {
        findCrossings();
        if (type == LineStyleElement::BezierLine) {
            if (element && element->previousLineType() == LineStyleElement::StraightLine)
                replaceStraightPathWithBezierLine(m_path, m_points, m_relativeControlPoints);
            else
                replacePathWithBezierLine(m_path, m_points, m_relativeControlPoints);
        } else if (type == LineStyleElement::CurvedLine) {
            replacePathWithContinuousCurve(m_path, m_points);
        } else {
            replacePathWithStraightLines(m_path, m_points);
        }
    }
    // Offsets are kept in step with the points only while the line is Bézier: n points go with 2n
    // - 2 offsets, so 3 points have 4. Left over from an earlier type, they would no longer match
    // after a point was inserted or removed.
    if (type != LineStyleElement::BezierLine)
        m_relativeControlPoints.removeAllPoints();
}

// Drops what was derived from the points without rebuilding it; the next bezierPath() or bounds()
// does that. A caller whose ends have not moved can mark the biases valid again afterwards, as
// setBarPositionByCooperatingLine() does.
void LineGraphic::resetPath()
{
    // Cleared even when the path is already invalid, because a cooperating line can hand over a
    // bar position in that state too.
    m_areBiasesValid = false;
    m_isOrthogonalBarPositionSet = false;
    if (!m_isValid)
        return;
    // The canvas is told, and the drawing bounds invalidated, while the old path still counts as
    // valid.
    KMModel* canvas = model();
    if (canvas)
        canvas->graphicWillChange(this);
    invalidateDrawingBounds();
    m_isValid = false;
    m_isDrawingPathValid = false;
    m_baseDisplayPath.reset();
    dropLineHops();
    if (canvas)
        canvas->graphicDidChange(this);
}

void LineGraphic::lineStyleChanged()
{
    Graphic::lineStyleChanged();
    resetPath();
}

void LineGraphic::createLineEnds()
{
    LineStyleElement* element = lineElement();
    const int n = pointCount();
    if (!element || n < 2)
        return;
    const auto place = [&](LineEnd* end, QPointF endPoint, QPointF neighbour) {
        if (!end)
            return;
        end->resetPath();
        end->setLineWidthAndGapWidth(element->lineWidth(), element->gapWidth());
        end->setOrigin(endPoint);
        // The slope runs from the end into the line: a head at (100, 0) with its neighbour at (60,
        // 0) gets (-40, 0).
        end->setSlope(neighbour - endPoint);
    };
    place(element->headArrow(), pointAtIndex(n - 1), pointAtIndex(n - 2));
    place(element->tailArrow(), pointAtIndex(0), pointAtIndex(1));
}

void LineGraphic::computeBounds()
{
    // The exact extent is kept apart from the widened bounds. Both cover just the points; a curve
    // or route that swings outside them is added in computeDrawingBoundsWithoutShadow().
    m_trueBounds = boundsOfPoints();
    Graphic::reallySetBounds(withMinimumSide(m_trueBounds));
}

QRectF LineGraphic::computeDrawingBoundsWithoutShadow()
{
    beginComputingBounds();
    QRectF r;
    // In the middle of a build m_path is unfinished, so the bounds last set stand in for it.
    if (m_computingPath) {
        r = Graphic::bounds();
    } else {
        const BezierPath* path = bezierPath();
        r = withMinimumSide(m_points.bounds());
        // A Bézier curve never leaves the hull of its control points, so their bounds enclose it.
        r = r.united(lineType() == LineStyleElement::BezierLine ? path->controlPointBounds() : path->bounds());
    }
    const LineStyleElement* element = lineElementForReading();
    const qreal width = element ? element->lineWidth() : 1.0;
    // The full width plus one point is added on each side: with a width of 2, a line from x = 10
    // to x = 50 reaches from 7 to 53.
    r.adjust(-(width + 1), -(width + 1), width + 1, width + 1);
    // A mitred corner juts out beyond the stroke's own width.
    if (element && element->lineJoin() == StrokeStyleElement::kMiterJoin) {
        const qreal miter = kMiterGrowthPerLineWidth * width;
        r.adjust(-miter, -miter, miter, miter);
    }
    if (element) {
        for (LineEnd* end : {element->headArrow(), element->tailArrow()})
            if (end)
                r = r.united(end->computeDrawingBoundsWithoutShadow());
    }
    // endComputingBounds() has to stay first in the condition: behind the flag it would be skipped
    // whenever the flag is false, leaving beginComputingBounds() unmatched.
    if (endComputingBounds() && m_notifyConnectionsAfterComputingBounds) {
        m_notifyConnectionsAfterComputingBounds = false;
        resetConnectionsAtIndex(0);
    }
    return r;
}

BezierPath* LineGraphic::bezierPathForDisplay()
{
    // Called for its effect: it brings m_path up to date before the hops or the base path are
    // worked out.
    bezierPath();
    const LineStyleElement* element = lineElementForReading();
    m_displayPath = element && element->hopLines() ? findLineHops() : baseDisplayPath();
    if (element)
        element->setLinePatternAndCapsAndCornersOnBezierPath(m_displayPath);
    // The next call fills the same member again, so the result should not be held across calls.
    return &m_displayPath;
}

BezierPath* LineGraphic::pathForStroke()
{
    if (m_computingPath)
        return &m_path;
    return bezierPathForDisplay();
}

BezierPath LineGraphic::bezierPathForVisio()
{
    bezierPath();
    const LineStyleElement* element = lineElementForReading();
    BezierPath result = element && element->hopLines() ? findLineHops() : orthogonalDrawingPath();
    // The drawing path is empty when lines in front draw the whole route; the full route is used
    // then.
    if (result.isEmpty())
        result = m_path;
    const int n = pointCount();
    if (element && element->tailArrow() && !result.isEmpty() && n > 0) {
        // Element 0 is the opening move, so replacing its point makes the path begin at the line's
        // first point.
        const QPointF start = pointAtIndex(0);
        result.setAssociatedPoints(&start, 0);
    }
    if (element && element->headArrow() && n > 0)
        result.lineToPoint(pointAtIndex(n - 1));
    return result;
}

// Without line ends the plain path is returned with its own caps and joins; the round ones are set
// only on the combined path.
BezierPath LineGraphic::presentationHighlightBezierPath()
{
    const BezierPath* path = bezierPath();
    const LineStyleElement* element = lineElementForReading();
    LineEnd* headEnd = element ? element->headArrow() : nullptr;
    LineEnd* tailEnd = element ? element->tailArrow() : nullptr;
    if (!headEnd && !tailEnd)
        return *path;
    BezierPath result;
    if (headEnd)
        result.appendBezierPath(headEnd->path());
    const std::optional<BezierPath> adjusted = adjustedPathForLineEndings(*path);
    result.appendBezierPath(adjusted ? *adjusted : *path);
    if (tailEnd)
        result.appendBezierPath(tailEnd->path());
    result.setLineCapStyle(NSRoundLineCapStyle);
    result.setLineJoinStyle(NSRoundLineJoinStyle);
    return result;
}

QPointF LineGraphic::linkDrawingCenter()
{
    return bezierPath()->getPointForPosition(kLinkBadgePosition, 0);
}

void LineGraphic::drawInView(KMAbstractDrawingView* view)
{
    if (StrokeStyleElement* stroke = style() ? style()->strokeStyle() : nullptr)
        stroke->drawInView(view);
}

void LineGraphic::drawShadowInView(KMAbstractDrawingView* view)
{
    if (ShadowStyleElement* shadow = style() ? style()->shadowStyle() : nullptr)
        shadow->drawInView(view);
}

void LineGraphic::drawLineEndings(KMAbstractDrawingView* view, const Color& color, float lineWidth)
{
    const LineStyleElement* element = lineElementForReading();
    QPainter* painter = view ? view->painter() : nullptr;
    if (!element || !painter)
        return;
    // The gap is a fraction of the width, and each side gets half of what remains: width 4 with
    // gap 0.5 gives 1.
    if (element->gapWidth() != 0)
        lineWidth *= 0.5f * (1.0f - element->gapWidth());
    GraphicsContext context(painter);
    context.setFillColor(color);
    context.setStrokeColor(color);
    for (LineEnd* end : {element->headArrow(), element->tailArrow()}) {
        // A line whose trunk is drawn by a line in front leaves its tail end to that line.
        if (!end || (end == element->tailArrow() && hasSharedOrthogonalDrawingPath()))
            continue;
        end->draw(context, lineWidth);
    }
}

void LineGraphic::drawMagnetsInView(KMAbstractDrawingView* view)
{
    if (!view || !allowConnections())
        return;
    const Ref<Image> image = KMMagneticGraphic::magnetImage(areKnobsOverlapping(float(view->knobScale())));
    // The view's target info is compared with point indexes; -1 matches none, so no handle throbs
    // when the target is another graphic.
    const qint32 throbbing = view->targetGraphic() == this ? view->targetInfo() : -1;
    for (int i = 0; i < pointCount(); ++i) {
        if (i == throbbing)
            drawThrobbingHandle(*image, pointAtIndex(i), view);
        else
            drawHandle(*image, pointAtIndex(i), view);
    }
}

bool LineGraphic::isHitByPoint(QPointF point, qreal padding) const
{
    auto* self = const_cast<LineGraphic*>(this); // drawing bounds and path are caches
    // The padding reaches past what the line draws: a point just beside a thin line hits it.
    const QRectF reach = self->drawingBounds().adjusted(-padding, -padding, padding, padding);
    if (!reach.contains(point))
        return false;
    if (const LineStyleElement* element = lineElementForReading()) {
        for (LineEnd* end : {element->headArrow(), element->tailArrow()})
            if (end && end->path().isStrokeHitByPoint(point, float(padding)))
                return true;
    }
    // The full route is tested, not the part left by orthogonalDrawingPath(), so a stretch drawn
    // by a line in front still counts as a hit on this one.
    return bezierPath()->isStrokeHitByPoint(point, float(padding));
}

bool LineGraphic::intersectsRect(const QRectF& rect)
{
    if (!drawingBounds().intersects(rect))
        return false;
    // The stroke, not the area the open path would enclose.
    QPainterPathStroker stroker;
    // A width of at least 1 gives even a hairline an outline with some area to meet the rectangle.
    stroker.setWidth(std::max<qreal>(bezierPath()->lineWidth(), 1));
    return stroker.createStroke(bezierPath()->toQPainterPath()).intersects(rect);
}
