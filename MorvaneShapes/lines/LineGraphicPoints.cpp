// A line's points and Bézier control offsets: single-point edits with undo, knob insertion and
// deletion, and the removal of bends nobody hangs on. Other lines attached to a point keep
// naming the same point when points are inserted or removed before it.
#include "lines/LineGraphic.h"

#include "graphics/Connection.h"
#include "styles/LineStyleElement.h"

namespace LinePointsDetail {

bool isBezier(const LineGraphic* line)
{
    return line->lineType() == LineStyleElement::BezierLine;
}

// Whether a connection names one of the line's points by index. Labels and attachments along the
// stroke keep their place by position, and their index stays 0 whatever points come and go.
bool hangsOnAPoint(const Connection& connection)
{
    return connection.position() == 0 && !connection.isLabelConnection();
}

} // namespace LinePointsDetail

using namespace LinePointsDetail;

void LineGraphic::setPoint(QPointF point, int index)
{
    m_points.setPoint(point, quint32(index));
}

void LineGraphic::addPoint(QPointF point)
{
    m_points.addPoint(point);
}

void LineGraphic::insertPoint(QPointF point, int index)
{
    m_points.insertPoint(point, quint32(index));
    if (isBezier(this) && index > 0) {
        // The new point's incoming and outgoing offsets, both zero.
        m_relativeControlPoints.insertPoint(QPointF(), quint32(2 * index - 1));
        m_relativeControlPoints.insertPoint(QPointF(), quint32(2 * index));
    }
    resetPath();
}

void LineGraphic::removePointAtIndex(int index)
{
    const int n = pointCount();
    if (index < 0 || index >= n)
        return;
    m_points.removePointAtIndex(quint32(index));
    if (isBezier(this) && m_relativeControlPoints.count() >= 2) {
        const int count = int(m_relativeControlPoints.count());
        const int first = index == 0 ? 0 : index == n - 1 ? count - 2 : 2 * index - 1;
        m_relativeControlPoints.removePointAtIndex(quint32(first + 1));
        m_relativeControlPoints.removePointAtIndex(quint32(first));
    }
    const QList<Ref<Connection>> incoming = connections();
    for (const Ref<Connection>& connection : incoming) {
        if (!hangsOnAPoint(*connection))
            continue;
        if (connection->targetInfo() > index)
            connection->setTargetInfo(connection->targetInfo() - 1);
        else if (connection->targetInfo() == index)
            connection->targetDeleted();
    }
    resetPath();
}

void LineGraphic::movePointAtIndex(int index, QPointF from, QPointF to)
{
    willChange();
    setPoint(to, index);
    if (!isManipulatingBounds())
        registerUndo([self = Ref<LineGraphic>(this), index, from, to] { self->movePointAtIndex(index, to, from); });
    resetPath();
    resetConnections();
    didChange(GraphicChangedAll);
}

void LineGraphic::moveKnob(int knob, QPointF offset)
{
    if (knob <= 0 || knob > pointCount())
        return;
    movePointAtIndex(knob - 1, knobLocation(knob) + offset);
}

void LineGraphic::insertKnob(QPointF point, int index)
{
    willChange();
    if (!isManipulatingBounds())
        registerUndo([self = Ref<LineGraphic>(this), index] { self->deleteKnob(index + 1); });
    insertPoint(point, index);
    for (const Ref<Connection>& connection : connections())
        if (hangsOnAPoint(*connection) && connection->targetInfo() >= index)
            connection->setTargetInfo(connection->targetInfo() + 1);
    resetPath();
    resetConnections();
    didChange(GraphicChangedAll);
}

int LineGraphic::insertKnobAtPoint(QPointF point)
{
    const int index = segmentHitByPoint(point);
    if (index == 0)
        return -1;
    insertKnob(point, index);
    return index;
}

void LineGraphic::deleteKnob(int knob)
{
    if (pointCount() == 2) {
        deleteGraphic();
        return;
    }
    const int index = knob - 1;
    if (index < 0 || index >= pointCount())
        return;
    willChange();
    const QPointF old = pointAtIndex(index);
    removePointAtIndex(index);
    if (!isManipulatingBounds())
        registerUndo([self = Ref<LineGraphic>(this), old, index] { self->insertKnob(old, index); });
    resetConnections();
    didChange(GraphicChangedAll);
}

bool LineGraphic::isThereAConnectionAtIndex(int index) const
{
    for (const Ref<Connection>& connection : connections())
        if (connection->targetInfo() == index)
            return true;
    return false;
}

namespace LinePointsDetail {

// The interior points from the second-to-last down to the second; loops between two ends on
// the same graphic (or the same outermost group) keep two more bends unless they may be
// straightened.
int lastCandidate(const LineGraphic* line, bool straightenLoops, bool byOutermostGroup)
{
    int last = line->pointCount() - 2;
    Graphic* h = line->headGraphic();
    Graphic* t = line->tailGraphic();
    if (!straightenLoops && h && t) {
        const bool same = byOutermostGroup ? h->greatestAncestor() == t->greatestAncestor() : h == t;
        if (same)
            last -= 2;
    }
    return last;
}

} // namespace LinePointsDetail

using namespace LinePointsDetail;

bool LineGraphic::canRemoveExtraPoints(bool straightenLoops) const
{
    for (int i = lastCandidate(this, straightenLoops, false); i >= 1; --i)
        if (!isThereAConnectionAtIndex(i))
            return true;
    return false;
}

void LineGraphic::removeExtraPoints(bool straightenLoops)
{
    for (int i = lastCandidate(this, straightenLoops, true); i >= 1; --i)
        if (!isThereAConnectionAtIndex(i))
            deleteKnob(i + 1);
}

void LineGraphic::setControlPoint(QPointF control, QPointF center, int index)
{
    m_relativeControlPoints.setPoint(control - center, quint32(index));
}

QPointF LineGraphic::controlPointAtIndex(int index, QPointF center) const
{
    return center + m_relativeControlPoints.pointAtIndex(quint32(index));
}
