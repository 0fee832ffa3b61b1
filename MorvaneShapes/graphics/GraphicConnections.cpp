// The connections that point at a graphic, the walks over the web of graphics linked by lines,
// and the grouping filter that rejects what hangs on an ungroupable graphic.
#include "graphics/Graphic.h"

#include "geometry/OrthogonalRoutes.h"
#include "graphics/Connection.h"
#include "graphics/LinelikeConnectingGraphic.h"

namespace {

const LinelikeConnectingGraphic* linelike(const Graphic* graphic)
{
    return dynamic_cast<const LinelikeConnectingGraphic*>(graphic);
}

} // namespace

void Graphic::addConnection(const Ref<Connection>& connection)
{
    if (connection && !m_connections.contains(connection))
        m_connections.append(connection);
}

void Graphic::removeConnection(Connection* connection)
{
    m_connections.removeIf([connection](const Ref<Connection>& c) { return c.get() == connection; });
}

QList<Graphic*> Graphic::connectedLines() const
{
    QList<Graphic*> lines;
    for (const Ref<Connection>& connection : m_connections) {
        Graphic* dependent = connection->dependent();
        if (dependent && dependent->isConsideredALine())
            lines.append(dependent);
    }
    return lines;
}

void Graphic::addConnectedLinesToSet(QSet<Graphic*>& set, bool outgoing) const
{
    for (Graphic* line : connectedLines()) {
        const LinelikeConnectingGraphic* ends = linelike(line);
        if (ends && (outgoing ? ends->tailGraphic() : ends->headGraphic()) == this)
            set.insert(line);
    }
}

void Graphic::resetConnections()
{
    // Ends that follow may attach or detach on the way; walk a copy.
    const QList<Ref<Connection>> incoming = m_connections;
    for (const Ref<Connection>& connection : incoming)
        connection->targetMoved();
}

bool Graphic::findCrossing(QPointF* crossing, Connection* connection)
{
    Q_UNUSED(connection);
    if (crossing)
        *crossing = center();
    return true;
}

bool Graphic::findCrossingFromPoint(QPointF* crossing, QPointF point, Connection* connection,
                                    bool orthogonally, qreal* score)
{
    Q_UNUSED(point);
    Q_UNUSED(orthogonally);
    if (score)
        *score = 0;
    return findCrossing(crossing, connection);
}

QPointF Graphic::connectionPointForOutsidePoint(QPointF point, Connection* connection)
{
    QPointF crossing = point;
    findCrossing(&crossing, connection);
    return crossing;
}

int Graphic::orthogonalBiasAtCrossing(QPointF crossing, QPointF outsidePoint, Connection* connection)
{
    Q_UNUSED(outsidePoint);
    Q_UNUSED(connection);
    // The crossing's offset from the centre in units of the size, so that the side it lies on
    // decides; a side of zero length counts as 1.
    const QPointF offset = crossing - center();
    const qreal w = m_bounds.width() != 0 ? m_bounds.width() : 1.0;
    const qreal h = m_bounds.height() != 0 ? m_bounds.height() : 1.0;
    return OrthogonalBias(0, 0, float(offset.x() / w), float(offset.y() / h));
}

void Graphic::addRelativesToArray(QList<Graphic*>& array)
{
    if (array.contains(this))
        return;
    array.append(this);
    for (Graphic* line : connectedLines())
        line->addRelativesToArray(array);
}

void Graphic::addAncestorsToArray(QList<Graphic*>& array)
{
    walkAlongLines(array, &Graphic::addAncestorsToArray, &LinelikeConnectingGraphic::headGraphic);
}

void Graphic::addDescendentsToArray(QList<Graphic*>& array)
{
    walkAlongLines(array, &Graphic::addDescendentsToArray, &LinelikeConnectingGraphic::tailGraphic);
}

// Adds this graphic once and goes on through the connected lines, last to first, whose end
// (chosen by endOnThis) lies on this graphic.
void Graphic::walkAlongLines(QList<Graphic*>& array, void (Graphic::*step)(QList<Graphic*>&),
                             Graphic* (LinelikeConnectingGraphic::*endOnThis)() const)
{
    if (array.contains(this))
        return;
    array.append(this);
    const QList<Graphic*> lines = connectedLines();
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const LinelikeConnectingGraphic* ends = linelike(*it);
        if (ends && (ends->*endOnThis)() == this)
            ((*it)->*step)(array);
    }
}

bool Graphic::canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const
{
    Q_UNUSED(candidates);
    Q_UNUSED(rejected);
    return !isLocked();
}

void Graphic::filterUngroupables(const QSet<Graphic*>& candidates, QSet<Graphic*>& rejected)
{
    if (candidates.contains(this) && !rejected.contains(this) && !canGroupWith(candidates, rejected))
        propagateUngroupable(candidates, rejected);
}

void Graphic::propagateUngroupable(const QSet<Graphic*>& candidates, QSet<Graphic*>& rejected)
{
    // What hangs on this graphic is asked again now that it is rejected; a dependent already
    // rejected stops there, which ends the walk on a cycle.
    if (candidates.contains(this) && !rejected.contains(this))
        rejected.insert(this);
    const QList<Ref<Connection>> incoming = m_connections;
    for (const Ref<Connection>& connection : incoming)
        if (Graphic* dependent = connection->dependent())
            dependent->filterUngroupables(candidates, rejected);
}

Graphic* Graphic::canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding)
{
    Q_UNUSED(point);
    Q_UNUSED(targetInfo);
    Q_UNUSED(knobScale);
    Q_UNUSED(padding);
    return nullptr;
}

Ref<Connection> Graphic::newConnectionAtPoint(QPointF point, qint32 targetInfo)
{
    Q_UNUSED(point);
    Q_UNUSED(targetInfo);
    return {};
}
