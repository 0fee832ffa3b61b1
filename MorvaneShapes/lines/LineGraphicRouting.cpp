// What an orthogonal line decides around its route: the sides from which the route leaves and
// reaches its ends, how far it stands off from them, where the middle bar lies when lines that
// leave one point together share it through a LineSet, which stretch of a shared route each line
// draws itself, and where the adjustable middle bar of a two-point line lies.
#include "lines/LineGraphic.h"

#include "document/KMModel.h"
#include "geometry/OrthogonalRoutes.h"
#include "graphics/Connection.h"
#include "lines/LineSet.h"
#include "shapes/LineEnd.h"
#include "styles/LineStyleElement.h"

#include "Foundation/NSRange.h"

#include <algorithm>
#include <cmath>

namespace LineGraphicRoutingDetail {

// The stand-off of an end without a line end, beyond the stroke width.
constexpr double kBareStandOff = 5.0; // points
// What every stand-off adds beyond the line end and the stroke.
constexpr double kStandOffMargin = 1.0; // points
// Lines of one set start within this distance of the set's start point on each axis.
constexpr qreal kSetStartTolerance = 1.0; // points

int bias(QPointF from, QPointF to)
{
    return OrthogonalBias(float(from.x()), float(from.y()), float(to.x()), float(to.y()));
}

// Whether a member's step in direction step, ending at c, runs on along this line's stretch
// ending at b (within halfWidth across it) at least as far as b. When it stops short, a moves
// to where it stops (unless a lies further along already).
bool coversStretch(int step, QPointF b, QPointF c, qreal halfWidth, QPointF& a)
{
    if (step == KMNoBias)
        return true;
    const bool horizontal = biasIsHorizontal(step);
    const qreal sign = step == KMBiasIncreasingX || step == KMBiasIncreasingY ? 1 : -1;
    const auto along = [horizontal](QPointF p) { return horizontal ? p.x() : p.y(); };
    const auto across = [horizontal](QPointF p) { return horizontal ? p.y() : p.x(); };
    if (std::abs(across(b) - across(c)) > halfWidth)
        return false;
    if (sign * (along(b) - along(c)) > halfWidth) {
        const qreal reached = sign * std::max(sign * along(a), sign * along(c));
        (horizontal ? a.rx() : a.ry()) = reached;
        return false;
    }
    return true;
}

float cornerRadius(const LineGraphic* line)
{
    const LineStyleElement* element = line->lineElementForReading();
    return element ? element->cornerRadius() : 0.0f;
}

} // namespace LineGraphicRoutingDetail

using namespace LineGraphicRoutingDetail;

// ---- Biases and stand-off ----------------------------------------------------------------------

void LineGraphic::computeBiases()
{
    if (m_areBiasesValid)
        return;
    findCrossings();
    const int n = pointCount();
    if (n < 2)
        return;
    if (m_lineSet) {
        const QList<Ref<LineGraphic>> members = m_lineSet->components();
        const bool settled = std::any_of(members.cbegin(), members.cend(),
                                         [](const Ref<LineGraphic>& member) { return member->isPathValid(); });
        // Once some member has a route, the set's start point is where every member starts.
        if (settled)
            setPoint(m_lineSet->startCrossingPoint(), 0);
        else
            m_lineSet->updateStartPoint(pointAtIndex(0));
    }
    m_startBias = m_tail ? m_tail->orthogonalBias(pointAtIndex(0), pointAtIndex(1)) : 0;
    m_endBias = m_head ? m_head->orthogonalBias(pointAtIndex(n - 1), pointAtIndex(n - 2)) : 0;
    // An end whose target is gone is looked at again next time.
    m_areBiasesValid = !(m_tail && !m_tail->target()) && !(m_head && !m_head->target());
    const LineStyleElement* element = lineElementForReading();
    m_standOffDistance = std::max(standoffDistanceForLineEnd(element ? element->tailArrow() : nullptr, m_startBias),
                                  standoffDistanceForLineEnd(element ? element->headArrow() : nullptr, m_endBias));
}

float LineGraphic::standoffDistanceForLineEnd(LineEnd* end, int endBias)
{
    const double width = strokeWidth();
    if (!end)
        return float(width + kBareStandOff + kStandOffMargin);
    setSlopeForLineEnd(end, endBias);
    return float(end->widthEnd() + width + kStandOffMargin);
}

void LineGraphic::setSlopeForLineEnd(LineEnd* end, int endBias)
{
    if (!end || endBias < KMBiasDecreasingY || endBias > KMBiasDecreasingX)
        return;
    end->setSlope(biasVector(endBias));
}

int LineGraphic::currentEndBias() const
{
    const int n = pointCount();
    if (!m_head || n < 2)
        return 0;
    return m_head->orthogonalBias(pointAtIndex(n - 1), pointAtIndex(n - 2));
}

QPointF LineGraphic::startCrossingPoint()
{
    if (!m_isValid)
        findCrossings();
    return pointCount() > 0 ? pointAtIndex(0) : QPointF();
}

void LineGraphic::routeOrthogonalPath(BezierPath& path)
{
    if (!m_isOrthogonalBarPositionSet) {
        computeDesiredBarPosition();
        calculateAutomaticOrthogonalBarPosition();
    }
    replacePathWithOrthogonalLines(path, m_points, m_startBias, m_endBias, m_standOffDistance,
                                   m_orthogonalBarPosition);
    // A free end's line end points along the route's first or last stretch.
    const LineStyleElement* element = lineElementForReading();
    const int count = path.elementCount();
    if (!element || count < 2)
        return;
    if (m_startBias == 0)
        setSlopeForLineEnd(element->tailArrow(), bias(path.elementEndPoint(0), path.elementEndPoint(1)));
    if (m_endBias == 0)
        setSlopeForLineEnd(element->headArrow(), bias(path.elementEndPoint(count - 1), path.elementEndPoint(count - 2)));
}

// ---- Bar position ------------------------------------------------------------------------------

void LineGraphic::computeDesiredBarPosition()
{
    if (!m_automaticBarPosition || pointCount() < 2) {
        m_desiredOrthogonalBarPosition = m_automaticBarPosition ? -1 : m_orthogonalBarPosition;
        return;
    }
    m_desiredOrthogonalBarPosition = desiredBarPositionForPoints(m_points, m_startBias, m_endBias, m_standOffDistance);
}

float LineGraphic::desiredOrthogonalBarPositionIsManual(bool* manual)
{
    if (manual)
        *manual = !m_automaticBarPosition;
    if (!m_automaticBarPosition)
        return m_orthogonalBarPosition;
    computeBiases();
    computeDesiredBarPosition();
    return m_desiredOrthogonalBarPosition;
}

void LineGraphic::calculateAutomaticOrthogonalBarPosition()
{
    if ((!m_tail || m_startBias == 0 || m_endBias == 0) && m_automaticBarPosition) {
        m_orthogonalBarPosition = -1;
        return;
    }
    LineSet* set = findLineSetWithEndBias(m_endBias);
    const QList<Ref<LineGraphic>> members = set ? set->components() : QList<Ref<LineGraphic>>();
    float position = m_automaticBarPosition ? m_desiredOrthogonalBarPosition : m_orthogonalBarPosition;
    if (position < 0 || members.isEmpty()) {
        m_orthogonalBarPosition = position;
        return;
    }
    // The members from the last to the first, this line at its own place among them: the first
    // manual bar met overrides what came before it, and every other answer can only lower the
    // position. Every member walks the same order, so all of them arrive at the same position,
    // whichever is routed first; a walk that began with the routed line's own answer would let
    // two members with a manual bar between them each hand the other a different one, forever.
    const float own = position;
    bool haveManual = false;
    bool haveAnswer = false;
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        LineGraphic* member = it->get();
        bool manual = !m_automaticBarPosition;
        const float answer = member == this ? own : member->desiredOrthogonalBarPositionIsManual(&manual);
        if (answer == -1)
            continue;
        if ((manual && !haveManual) || !haveAnswer) {
            position = answer;
            haveManual = manual;
            haveAnswer = true;
        } else {
            position = std::min(position, answer);
        }
    }
    if (m_automaticBarPosition)
        m_orthogonalBarPosition = position;
    for (const Ref<LineGraphic>& member : members)
        if (member.get() != this && set->containsComponent(member.get()))
            member->setBarPositionByCooperatingLine(position);
}

void LineGraphic::setBarPositionByCooperatingLine(float position)
{
    if (!m_automaticBarPosition || position == m_orthogonalBarPosition)
        return;
    const bool wasValid = m_isValid;
    if (wasValid) {
        resetPath();
        // The ends have not moved: only the bar has.
        m_areBiasesValid = true;
    }
    // Kept until the next reset, so that this line does not work the position out again and
    // hand it back.
    m_isOrthogonalBarPositionSet = true;
    m_orthogonalBarPosition = position;
    if (wasValid && !isManipulatingBounds())
        didChange(GraphicChangedAll);
}

void LineGraphic::resetToAutomaticBarPosition()
{
    if (m_automaticBarPosition)
        return;
    m_automaticBarPosition = true;
    resetPath();
    didChange(GraphicChangedAll);
}

// ---- Line sets ---------------------------------------------------------------------------------

LineSet* LineGraphic::lineSet() const
{
    return m_lineSet.get();
}

void LineGraphic::joinLineSet(LineSet* set)
{
    m_lineSet = set;
    set->addComponent(this);
}

void LineGraphic::leaveLineSet()
{
    // The reference is held until the others have been told: the last member to leave frees it.
    const Ref<LineSet> set = std::move(m_lineSet);
    if (set)
        set->removeComponent(this);
}

LineSet* LineGraphic::findLineSetWithEndBias(int endBias)
{
    if (pointCount() < 1)
        return nullptr;
    const QPointF start = pointAtIndex(0);
    if (m_lineSet) {
        const QPointF s = m_lineSet->startCrossingPoint();
        if (m_tail && std::abs(start.x() - s.x()) < kSetStartTolerance && std::abs(start.y() - s.y()) < kSetStartTolerance
            && m_lineSet->endBias() == endBias && m_lineSet->count() > 1)
            return m_lineSet.get();
        leaveLineSet();
    }
    Graphic* target = m_tail ? m_tail->target() : nullptr;
    if (!target)
        return nullptr;
    const QList<Graphic*> lines = target->connectedLines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        auto* candidate = dynamic_cast<LineGraphic*>(*it);
        if (!candidate || candidate == this)
            continue;
        const Connection* candidateTail = candidate->tail();
        if (!candidateTail || candidateTail->target() != target || candidateTail->targetInfo() != m_tail->targetInfo())
            continue;
        if (LineSet* offered = candidate->lineSetWithEndBiasAndStartPoint(endBias, start)) {
            joinLineSet(offered);
            break;
        }
    }
    return m_lineSet.get();
}

LineSet* LineGraphic::lineSetWithEndBiasAndStartPoint(int endBias, QPointF point)
{
    if (lineType() != LineStyleElement::OrthogonalLine)
        return nullptr;
    const int referenceBias = m_lineSet ? m_lineSet->endBias() : currentEndBias();
    const QPointF start = m_lineSet ? m_lineSet->startCrossingPoint() : startCrossingPoint();
    // A difference of exactly the tolerance still matches.
    if (std::abs(point.x() - start.x()) > kSetStartTolerance || std::abs(point.y() - start.y()) > kSetStartTolerance
        || endBias != referenceBias)
        return nullptr;
    if (!m_lineSet)
        joinLineSet(makeRef<LineSet>(referenceBias, point).get());
    return m_lineSet.get();
}

// ---- Shared stretches --------------------------------------------------------------------------

const BezierPath& LineGraphic::orthogonalDrawingPath() const
{
    auto* self = const_cast<LineGraphic*>(this); // the drawing path is a cache of the route
    if (m_lineSet && lineType() == LineStyleElement::OrthogonalLine) {
        if (!m_isDrawingPathValid) {
            // Marked first: a member rebuilding its route meanwhile clears it again.
            m_isDrawingPathValid = true;
            self->findSharedOrthogonalPathComponents();
        }
        return m_orthogonalDrawingPath ? *m_orthogonalDrawingPath : m_path;
    }
    m_orthogonalDrawingPath.reset();
    m_isDrawingPathValid = true;
    return m_path;
}

void LineGraphic::findSharedOrthogonalPathComponents()
{
    m_orthogonalDrawingPath.reset();
    if (!m_lineSet || cornerRadius(this) != 0 || m_lineSet->count() == 0)
        return;
    // Only members in front of this line draw for it. The canvas's graphics list answers an index
    // without a walk over the canvas, so this costs what the set costs.
    const KMModel* canvas = model();
    const qsizetype ownIndex = canvas ? canvas->indexOfGraphic(this) : NSNotFound;
    if (ownIndex == NSNotFound)
        return;
    // A copy: asking members for their routes may reset this one.
    const BezierPath path = *bezierPath();
    const int n = path.elementCount();
    if (n < 2)
        return;
    const qreal halfWidth = strokeWidth() / 2;
    QPointF a = path.elementEndPoint(0);
    const QPointF a0 = a;
    QPointF b = path.elementEndPoint(1);
    int k = 1; // the first element not known to be drawn by others

    const QList<Ref<LineGraphic>> members = m_lineSet->components();
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        LineGraphic* member = it->get();
        if (member == this)
            continue;
        const qsizetype index = canvas->indexOfGraphic(member);
        if (index == NSNotFound || index > ownIndex)
            continue;
        if (cornerRadius(member) != 0) {
            m_orthogonalDrawingPath.reset();
            return;
        }
        const BezierPath& other = *member->bezierPath();
        const int m = other.elementCount();
        if (m <= k || n <= k)
            continue;
        QPointF c = other.elementEndPoint(k - 1);
        int j = k;
        for (;;) {
            const QPointF previous = c;
            c = other.elementEndPoint(j);
            // Turning elsewhere, off the stretch sideways or stopping short of its end: the
            // member shares no more.
            const int step = bias(previous, c);
            if (step != bias(a, b) || !coversStretch(step, b, c, halfWidth, a)) {
                k = j;
                break;
            }
            ++j;
            if (j == n) {
                // Every stretch is drawn by lines in front.
                m_orthogonalDrawingPath = BezierPath();
                return;
            }
            a = b;
            b = path.elementEndPoint(j);
            if (j == m) {
                k = j;
                break;
            }
        }
    }
    if (k == 1 && a == a0)
        return;
    BezierPath drawn;
    drawn.setLineWidth(path.lineWidth());
    drawn.moveToPoint(a);
    drawn.lineToPoint(b);
    for (int i = k + 1; i < n; ++i)
        drawn.lineToPoint(path.elementEndPoint(i));
    m_orthogonalDrawingPath = std::move(drawn);
}

// ---- Adjustable middle and segment counting -----------------------------------------------------

bool LineGraphic::isOrthogonalWithAdjustableMiddle() const
{
    if (!m_tail || !m_head || pointCount() != 2 || lineType() != LineStyleElement::OrthogonalLine)
        return false;
    bezierPath();
    // Stand-off, leg, bar, leg, stand-off.
    return lineSegmentCount() == 5;
}

QPointF LineGraphic::adjustableMiddlePreviousPoint() const
{
    return bezierPath()->elementEndPoint(1);
}

QPointF LineGraphic::adjustableMiddleNextPoint() const
{
    const BezierPath* path = bezierPath();
    return path->elementEndPoint(path->elementCount() - 2);
}

QPointF LineGraphic::adjustableMiddleStartPoint() const
{
    const BezierPath* path = bezierPath();
    const int s = segmentForLineSegment(2);
    const QPointF a = path->elementEndPoint(s - 1), b = path->elementEndPoint(s);
    const QPointF previous = adjustableMiddlePreviousPoint();
    return a.x() == b.x() ? QPointF(a.x(), previous.y()) : QPointF(previous.x(), a.y());
}

QPointF LineGraphic::adjustableMiddleEndPoint() const
{
    const BezierPath* path = bezierPath();
    const int s = segmentForLineSegment(2);
    const QPointF a = path->elementEndPoint(s - 1), b = path->elementEndPoint(s);
    const QPointF next = adjustableMiddleNextPoint();
    return a.x() == b.x() ? QPointF(b.x(), next.y()) : QPointF(next.x(), b.y());
}

int LineGraphic::lineSegmentCount() const
{
    return lineSegmentCountToSegment(m_path.elementCount() - 1);
}

int LineGraphic::segmentForLineSegment(int lineSegment) const
{
    int seen = 0;
    for (int i = 0; i < m_path.elementCount(); ++i) {
        if (m_path.elementAtIndex(i) != NSLineToBezierPathElement)
            continue;
        if (seen++ == lineSegment)
            return i;
    }
    return m_path.elementCount() - 1;
}

int LineGraphic::orthogonalSegmentForHit(int hit) const
{
    // A click off the route inserts nothing.
    if (hit <= 0)
        return 0;
    if (m_path.elementCount() == 2 || isOrthogonalWithAdjustableMiddle())
        return 1;
    // Route stretches to points: a step between points that share an axis (within a point) is
    // one stretch, any other step two (a corner).
    int remaining = lineSegmentCountToSegment(hit) - 1;
    int k = 0;
    QPointF previous = pointAtIndex(0);
    while (remaining > 0 && k + 1 < pointCount()) { // never past the last point
        ++k;
        const QPointF q = pointAtIndex(k);
        const bool straight = std::abs(q.x() - previous.x()) < 1 || std::abs(q.y() - previous.y()) < 1;
        remaining -= straight ? 1 : 2;
        previous = q;
    }
    return k;
}
