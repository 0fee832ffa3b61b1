// Where a line crosses other lines, and the path it draws with a hop (a bridge over the lines
// behind it, or a gap under the lines in front) at each crossing. The lines that may cross are
// found through the canvas's LineHopIndex; the crossings, and with them the hopping path, are kept
// until this line or one near it changes.
#include "lines/LineGraphic.h"
#include "graphics/Connection.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/PartialPaths.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Group.h"
#include "lines/LineHopIndex.h"
#include "lines/LineHopShapes.h"
#include "lines/LineSet.h"
#include "styles/LineStyleElement.h"

#include "KytoAppKit/BezierPathIntersections.h"

#include <algorithm>
#include <cmath>

namespace LineGraphicHopsDetail {
// Crossings within this share of a segment's parameter of its ends lie at a bend of an orthogonal
// line; within this share of the other line's path of its ends they lie at that line's end.
constexpr double kBendParameter = 0.001;
constexpr float kEndPosition = 0.001f;
// How near (as a share of this line's length) the crossing must lie to where another line's end
// is attached to this line to be that attachment.
constexpr float kAttachedEndTolerance = 0.01f;

// The position along this line at which the end is attached, or -1 when it is not attached to it.
float attachedPosition(const Connection* end, const LineGraphic* line)
{
    return end && end->target() == line ? end->position() : -1.0f;
}
} // namespace LineGraphicHopsDetail

const BezierPath& LineGraphic::findLineHops()
{
    KMModel* canvas = model();
    LineHopIndex* index = canvas ? &canvas->lineHopIndex() : nullptr;
    if (index)
        index->refresh();
    if (m_lineHopsCurrent)
        return m_hoppingPath ? *m_hoppingPath : baseDisplayPath();

    // A copy: finding the crossings builds other lines' paths, and that may reset this one.
    const BezierPath base = baseDisplayPath();
    m_hopScanPathVersion = m_pathVersion;
    QList<LineCrossing> crossings;
    crossings.reserve(m_crossPositions ? m_crossPositions->size() : 0);
    std::vector<LineHopIndex::NearbyLine> nearby;
    const bool indexed = index && index->nearbyLines(this, nearby);
    // Only the index tells a line that its crossings went stale; anything that does so while they
    // are being found clears this again.
    m_lineHopsCurrent = indexed;
    if (indexed) {
        const LineStyleElement* element = lineElementForReading();
        const bool gapMode = element && element->hopUnders();
        const int scanOrder = index->scanOrder(this);
        // Lines behind this one come before it in the scan, lines in front after it.
        for (const LineHopIndex::NearbyLine& other : nearby)
            if (gapMode ? other.scanOrder > scanOrder : other.scanOrder < scanOrder)
                addCrossingsWithLine(crossings, other.line, base, true);
    } else if (canvas) {
        addCrossings(crossings, canvas->allGraphics(), base);
    }
    std::stable_sort(crossings.begin(), crossings.end());

    if (crossings.isEmpty()) {
        if (m_crossPositions) {
            m_crossPositions.reset();
            m_hoppingPath.reset();
            didChange(GraphicChangedAll);
        }
        return baseDisplayPath();
    }
    if (m_crossPositions && *m_crossPositions == crossings && m_hoppingPath)
        return *m_hoppingPath;
    m_crossPositions = std::move(crossings);
    m_hoppingPath = std::make_shared<const BezierPath>(buildHoppingPath(base));
    didChange(GraphicChangedAll);
    return *m_hoppingPath;
}

BezierPath LineGraphic::buildHoppingPath(const BezierPath& base) const
{
    const float height = strokeWidth() + float(LineHopShapes::kHopAllowance);
    const auto stretch = [&](const LineCrossing& crossing) {
        const float halfWidth = std::max(crossing.lineWidth() + float(LineHopShapes::kHopAllowance), height);
        const float at = crossing.oldPosition();
        return std::pair(positionAtDistanceAlongPath(base, -halfWidth, at),
                         positionAtDistanceAlongPath(base, halfWidth, at));
    };
    BezierPath path;
    path.setLineWidth(base.lineWidth());
    const QList<LineCrossing>& crossings = *m_crossPositions;
    auto [start, end] = stretch(crossings.first());
    QPointF from = addPartialPathFrom(base, 0, start, true, path);
    for (qsizetype k = 1; k < crossings.size(); ++k) {
        const auto [nextStart, nextEnd] = stretch(crossings[k]);
        if (nextStart > end) {
            addHopFromPoint(from, base.getPointForPosition(end, 0), height, path);
            from = addPartialPathFrom(base, end, nextStart, false, path);
            end = nextEnd;
        } else {
            // Overlapping stretches make one longer hop, which ends where the last of them does.
            end = std::max(end, nextEnd);
        }
    }
    addHopFromPoint(from, base.getPointForPosition(end, 0), height, path);
    addPartialPathFrom(base, end, 1, false, path);
    return path;
}

void LineGraphic::addHopFromPoint(QPointF from, QPointF to, float height, BezierPath& path) const
{
    const LineStyleElement* element = lineElementForReading();
    ::addHopFromPoint(from, to, height, element ? element->hopType() : LineHopShapes::NoHops, path);
}

bool LineGraphic::addCrossings(QList<LineCrossing>& crossings, const QList<Ref<Graphic>>& graphics,
                               const BezierPath& originalPath)
{
    bool met = false;
    return scanForCrossings(crossings, graphics, originalPath, met);
}

bool LineGraphic::scanForCrossings(QList<LineCrossing>& crossings, const QList<Ref<Graphic>>& graphics,
                                   const BezierPath& originalPath, bool& met)
{
    const LineStyleElement* element = lineElementForReading();
    const bool gapMode = element && element->hopUnders();
    // Back to front. "In front" holds for everything scanned after this line, inside groups too:
    // met is shared with the scans of groups.
    for (qsizetype i = graphics.size() - 1; i >= 0; --i) {
        Graphic* graphic = graphics[i].get();
        if (graphic == this) {
            if (!gapMode)
                return false;
            met = true;
            continue;
        }
        if (!graphic)
            continue;
        if (KMLayer* layer = graphic->layer(); layer && !layer->isVisible())
            continue;
        if (auto* group = graphic->asGroup()) {
            if (!scanForCrossings(crossings, group->graphics(), originalPath, met))
                return false;
            continue;
        }
        auto* other = dynamic_cast<LineGraphic*>(graphic);
        if (!other || (gapMode && !met))
            continue;
        addCrossingsWithLine(crossings, other, originalPath);
    }
    return true;
}

void LineGraphic::addCrossingsWithLine(QList<LineCrossing>& crossings, LineGraphic* other,
                                       const BezierPath& originalPath, bool keep)
{
    const LineStyleElement* element = lineElementForReading();
    const LineStyleElement* otherElement = other->lineElementForReading();
    // Lines sharing this line's bar run together from one point: they do not hop each other.
    if (!otherElement || (m_lineSet && m_lineSet->containsComponent(other)))
        return;
    const bool gapMode = element && element->hopUnders();
    if (gapMode ? !otherElement->hopUnderThisLine() : !otherElement->hopOverThisLine())
        return;
    if (!keep) {
        intersectWithLine(crossings, other, originalPath);
        return;
    }
    // A line that moved re-hops only the pairs it is in: the other pairs keep what they found.
    const auto kept = m_pairCrossings.constFind(other);
    if (kept != m_pairCrossings.constEnd() && kept->otherPathVersion == other->m_pathVersion) {
        crossings.append(kept->crossings);
        return;
    }
    QList<LineCrossing> found;
    intersectWithLine(found, other, originalPath);
    crossings.append(found);
    // Not kept when this line was reset meanwhile: they belong to its old path.
    if (m_pathVersion == m_hopScanPathVersion)
        m_pairCrossings.insert(other, {other->m_pathVersion, std::move(found)});
}

void LineGraphic::intersectWithLine(QList<LineCrossing>& crossings, LineGraphic* other, const BezierPath& originalPath)
{
    using namespace LineGraphicHopsDetail;
    other->bezierPath();
    const BezierPath& otherPath = other->orthogonalDrawingPath();
    const QList<KABezierPathIntersection> intersections = allIntersectionsWithPath(originalPath, otherPath);
    if (intersections.isEmpty())
        return;
    float headPosition = attachedPosition(other->head(), this);
    float tailPosition = attachedPosition(other->tail(), this);
    const bool orthogonal = lineType() == LineStyleElement::OrthogonalLine;
    const float hopLength = strokeWidth() + float(LineHopShapes::kHopAllowance);
    for (qsizetype i = intersections.size() - 1; i >= 0; --i) {
        const KABezierPathIntersection& crossing = intersections[i];
        const double parameter = crossing.receiver.parameter;
        if (std::isnan(parameter))
            continue;
        if (orthogonal) {
            if (parameter <= kBendParameter || parameter >= 1 - kBendParameter)
                continue;
            const float onOther = otherPath.getPositionForPoint(crossing.point);
            if (onOther <= kEndPosition || onOther >= 1 - kEndPosition)
                continue;
        }
        const double middle = parameter + 0.5 * crossing.receiver.parameterDistance;
        double total = 0;
        const double length = originalPath.lengthToSegment(crossing.receiver.segment, middle, &total);
        if (length < hopLength || length > total - hopLength)
            continue;
        const float fraction = float(length / total);
        if (headPosition >= 0 && std::abs(headPosition - fraction) < kAttachedEndTolerance) {
            headPosition = -1;
            continue;
        }
        if (tailPosition >= 0 && std::abs(tailPosition - fraction) < kAttachedEndTolerance) {
            tailPosition = -1;
            continue;
        }
        crossings.append(LineCrossing(other->strokeWidth(), crossing.receiver.segment, middle,
                                      originalPath.elementCount()));
    }
}

void LineGraphic::dropLineHops()
{
    ++m_pathVersion;
    m_pairCrossings.clear();
    m_crossPositions.reset();
    m_hoppingPath.reset();
    m_lineHopsCurrent = false;
    if (KMModel* canvas = model())
        if (LineHopIndex* index = canvas->existingLineHopIndex())
            index->lineDidChange(this);
}
