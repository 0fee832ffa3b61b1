// Where a line's ends lie: on the outlines or magnets of the graphics they hang on (for a
// straight two-point line between two magnet-bearing graphics, the best facing magnet pair),
// how lines attached to this one learn that a point moved, and the display path shortened so
// that the line ends sit on the ends.
#include "lines/LineGraphic.h"

#include "geometry/KMGeometry.h"
#include "geometry/PartialPaths.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "shapes/LineEnd.h"
#include "styles/LineStyleElement.h"

#include <cmath>
#include <numbers>

namespace LineEndPlacementDetail {

constexpr double kDegreesPerRadian = 57.29577951308232;

// The graphic an end is drawn on: the background of a collapsed subgraph that hides the target,
// else the target.
Graphic* drawnTarget(const Connection* connection)
{
    Graphic* target = connection->target();
    if (!target)
        return nullptr;
    if (Graphic* hiding = Connection::collapsedAncestor(target))
        if (Graphic* background = hiding->collapsedBackground())
            return background;
    return target;
}

// A magnet number, or 0 (the whole outline) for one beyond the list; negative numbers count as
// beyond it.
quint32 magnetNumber(const Connection* connection, qsizetype count)
{
    const quint32 number = quint32(connection->targetInfo());
    return number > quint32(count) ? 0 : number;
}

} // namespace LineEndPlacementDetail

using namespace LineEndPlacementDetail;

void LineGraphic::setEndPoint(int index, QPointF point)
{
    if (point == pointAtIndex(index))
        return;
    setPoint(point, index);
    bumpDrawingAndPathCounters();
    resetConnectionsAtIndex(index);
}

void LineGraphic::findCrossings()
{
    if (pointCount() < 2)
        return;
    if (!placeOnMagnetPair())
        placeOnOutlines();
}

bool LineGraphic::placeOnMagnetPair()
{
    if (!m_head || !m_tail || pointCount() != 2)
        return false;
    // The head first: most lines end on graphics without magnets, and the casts across the
    // graphics' classes are dear.
    auto* headTarget = dynamic_cast<KMMagneticGraphic*>(drawnTarget(m_head.get()));
    if (!headTarget)
        return false;
    const QList<Ref<ConnectionMagnet>> headMagnets = headTarget->magnets();
    if (headMagnets.isEmpty())
        return false;
    auto* tailTarget = dynamic_cast<KMMagneticGraphic*>(drawnTarget(m_tail.get()));
    if (!tailTarget)
        return false;
    const QList<Ref<ConnectionMagnet>> tailMagnets = tailTarget->magnets();
    if (tailMagnets.isEmpty())
        return false;
    const bool orthogonal = lineType() == LineStyleElement::OrthogonalLine;
    const quint32 hm = magnetNumber(m_head.get(), headMagnets.size());
    const quint32 tm = magnetNumber(m_tail.get(), tailMagnets.size());

    QPointF h = pointAtIndex(1);
    QPointF t = pointAtIndex(0);
    if (hm != 0 && tm != 0) {
        h = headMagnets[hm - 1]->actualLocation();
        t = tailMagnets[tm - 1]->actualLocation();
    } else {
        const QPointF aim = headTarget->aimPoint();
        float best = kNoScore;
        const int first = hm != 0 ? int(hm) - 1 : 0;
        const int last = hm != 0 ? int(hm) - 1 : int(headMagnets.size()) - 1;
        for (int i = last; i >= first; --i) {
            const QPointF hc = headMagnets[i]->actualLocation();
            // The way from the magnet into the graphic, against the way the line arrives.
            const double into = std::atan2(aim.y() - hc.y(), aim.x() - hc.x());
            QPointF tc = pointAtIndex(0);
            qreal score = 0;
            if (tm != 0)
                tc = tailMagnets[tm - 1]->actualLocation();
            else if (m_tail->findCrossingFromPoint(&tc, hc, orthogonal, &score))
                score *= kDegreesPerRadian;
            const double arriving = std::atan2(hc.y() - tc.y(), hc.x() - tc.x());
            double d = std::abs(into - arriving);
            if (d > std::numbers::pi)
                d = 2 * std::numbers::pi - d;
            const double degrees = d * kDegreesPerRadian;
            const float total = float(degrees * degrees + score * score);
            // A later candidate must be more than 1 % better, so near ties keep the magnet met
            // first: the highest-numbered one.
            if (best * kBetterPairFactor > total) {
                best = total;
                h = hc;
                t = tc;
            }
        }
    }
    setEndPoint(0, t);
    if (hm == 0) {
        const BezierPath* outline = headTarget->solidPath();
        QPointF crossing;
        if (outline && !outline->isStrokeHitByPoint(h) && outline->intersectionWithLine(&crossing, t, h))
            h = crossing;
    }
    if (h != pointAtIndex(1)) {
        setEndPoint(1, h);
        resetConnectionsAtIndex(0);
    }
    return true;
}

void LineGraphic::placeOnOutlines()
{
    const bool orthogonal = lineType() == LineStyleElement::OrthogonalLine;
    const int n = pointCount();
    qreal score = 0;
    if (m_tail) {
        QPointF p1 = pointAtIndex(1);
        if (m_head && n == 2)
            m_head->findCrossing(&p1);
        QPointF crossing = pointAtIndex(0);
        if (m_tail->findCrossingFromPoint(&crossing, p1, orthogonal, &score))
            setEndPoint(0, crossing);
    }
    if (m_head) {
        QPointF crossing = pointAtIndex(n - 1);
        if (m_head->findCrossingFromPoint(&crossing, pointAtIndex(n - 2), orthogonal, &score)
            && crossing != pointAtIndex(n - 1)) {
            setEndPoint(n - 1, crossing);
            resetConnectionsAtIndex(0);
        }
    }
    if (m_head && m_tail && n == 2) {
        QPointF crossing = pointAtIndex(0);
        if (m_tail->findCrossingFromPoint(&crossing, pointAtIndex(1), orthogonal, &score))
            setEndPoint(0, crossing);
    }
}

void LineGraphic::resetConnectionsAtIndex(int index)
{
    // Index 0 also stands for attachments along the stroke and labels, which need the finished
    // path: they are told once the computation ends.
    if (index == 0 && (isComputingBounds() || m_computingPath)) {
        m_notifyConnectionsAfterComputingBounds = true;
        return;
    }
    const QList<Ref<Connection>> incoming = connections();
    for (const Ref<Connection>& connection : incoming)
        if (connection->targetInfo() == index)
            connection->targetMoved();
}

void LineGraphic::placeEnd(LineEnd* end, const BezierPath& path, QPointF endPoint, float fromPosition,
                           float distance, float* position)
{
    const LineStyleElement* element = lineElementForReading();
    end->setLineWidthAndGapWidth(element->lineWidth(), element->gapWidth());
    const float found = positionAtDistanceAlongPath(path, distance, fromPosition);
    // No place on the path is that far from the end: the line end covers the whole path.
    if (distance != 0 && found == fromPosition)
        *position = 1 - fromPosition;
    else
        *position = found;
    const QPointF towards = path.getPointForPosition(*position, 0);
    end->setOrigin(endPoint);
    end->setSlope(towards - endPoint);
}

std::optional<BezierPath> LineGraphic::adjustedPathForLineEndings(const BezierPath& path)
{
    const LineStyleElement* element = lineElementForReading();
    LineEnd* tailEnd = element ? element->tailArrow() : nullptr;
    LineEnd* headEnd = element ? element->headArrow() : nullptr;
    const int n = pointCount();
    if (path.isEmpty() || (!tailEnd && !headEnd) || n < 1)
        return std::nullopt;
    float start = 0;
    float end = 1;
    if (tailEnd) {
        placeEnd(tailEnd, path, pointAtIndex(0), 0, tailEnd->widthEnd(), &start);
        // A shared trunk does not begin at this line's tail.
        if (hasSharedOrthogonalDrawingPath() && &path == &orthogonalDrawingPath())
            start = 0;
    }
    if (headEnd)
        placeEnd(headEnd, path, pointAtIndex(n - 1), 1, -headEnd->widthEnd(), &end);
    BezierPath adjusted;
    if (0 <= start && start < end && end <= 1)
        addPartialPathFrom(path, start, end, true, adjusted);
    return adjusted;
}

const BezierPath& LineGraphic::baseDisplayPath()
{
    bezierPath();
    if (m_isDrawingPathValid && m_baseDisplayPath)
        return *m_baseDisplayPath;
    const BezierPath& drawing = orthogonalDrawingPath();
    const std::optional<BezierPath> adjusted = adjustedPathForLineEndings(drawing);
    m_baseDisplayPath = adjusted ? *adjusted : drawing;
    return *m_baseDisplayPath;
}

int LineGraphic::lineSegmentCountToSegment(int element) const
{
    // Rounded corners add curves after the line that leads into them: the stretch a curve
    // belongs to is the straight line before it.
    int segment = 0;
    const int last = std::min(element, m_path.elementCount() - 1);
    for (int i = 1; i <= last; ++i)
        if (m_path.elementAtIndex(i) == NSLineToBezierPathElement)
            ++segment;
    return segment;
}

int LineGraphic::segmentHitByPoint(QPointF point)
{
    const int hit = bezierPath()->segmentHitByPoint(point);
    switch (lineType()) {
    case LineStyleElement::CurvedLine:
    case LineStyleElement::BezierLine:
        return hit;
    case LineStyleElement::OrthogonalLine:
        return orthogonalSegmentForHit(hit);
    default:
        return lineSegmentCountToSegment(hit);
    }
}

QRectF LineGraphic::boundsOfPoints()
{
    if (!m_isValid && !m_computingPath)
        computePath();
    return m_points.bounds();
}

KMPointArray LineGraphic::pointsByRotating(float degrees) const
{
    const QPointF c = bounds().center();
    QList<QPointF> turned;
    for (const QPointF& p : m_points.points())
        turned.append(KMRotatePointByDegreesAboutCenter(p, degrees, c));
    return KMPointArray(turned);
}
