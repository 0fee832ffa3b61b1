// The Connects section of a Visio XML page: which end of which line is glued to which shape, and
// at which of its connection points.
#include "export/KMVisioXMLExportFilter.h"

#include "graphics/ConnectedGraphic.h"
#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/KMMagneticGraphic.h"
#include "lines/LineGraphic.h"

#include <QDebug>

#include <cmath>

namespace KMVisioXMLConnectionsDetail {

constexpr int kTailPart = 9;
constexpr int kHeadPart = 12;
constexpr int kPinPart = 3;
constexpr int kFirstConnectionPart = 100;
constexpr qreal kNoMagnetDistance = 10000000; // points

// The tail (first) and head (last) points of a line or connected shape.
std::pair<QPointF, QPointF> endPoints(Graphic* graphic)
{
    if (auto* connected = dynamic_cast<ConnectedGraphic*>(graphic))
        return {connected->tailPoint(), connected->headPoint()};
    auto* line = dynamic_cast<LineGraphic*>(graphic);
    if (!line || line->pointCount() == 0)
        return {};
    return {line->pointAtIndex(0), line->pointAtIndex(line->pointCount() - 1)};
}

std::pair<Connection*, Connection*> endConnections(Graphic* graphic)
{
    if (auto* connected = dynamic_cast<ConnectedGraphic*>(graphic))
        return {connected->tail(), connected->head()};
    if (auto* line = dynamic_cast<LineGraphic*>(graphic))
        return {line->tail(), line->head()};
    return {};
}

} // namespace KMVisioXMLConnectionsDetail

void KMVisioXMLExportFilter::writeConnects()
{
    using namespace KMVisioXMLConnectionsDetail;
    _pushTree(_addChildElementNamed("Connects"));
    for (Graphic* graphic : std::as_const(m_lineList)) {
        const auto [tail, head] = endConnections(graphic);
        const auto [tailPoint, headPoint] = endPoints(graphic);
        for (const auto& [connection, part] : {std::pair{tail, kTailPart}, std::pair{head, kHeadPart}}) {
            Graphic* target = connection ? connection->target() : nullptr;
            if (!target)
                continue;
            const auto found = m_graphicTable.constFind(target);
            if (found == m_graphicTable.cend()) {
                qWarning("Unable to create connection to graphic %d\n", int(target->uniqueID()));
                continue;
            }
            int row = -1;
            auto* magnetic = dynamic_cast<KMMagneticGraphic*>(target);
            // A line has no Connection rows: an end glued to one names the line's pin.
            const bool targetIsLine = dynamic_cast<LineGraphic*>(target) != nullptr;
            const int magnetCount = magnetic && !targetIsLine ? int(magnetic->magnets().size()) : 0;
            if (!targetIsLine && connection->targetInfo() > 0) {
                // A magnet number the target does not have names no row either.
                if (connection->targetInfo() <= magnetCount)
                    row = connection->targetInfo() - 1;
            } else if (!targetIsLine && magnetic && connection->targetInfo() == 0) {
                const QList<Ref<ConnectionMagnet>> magnets = magnetic->magnets();
                // Measured from the far end of the line, not the glued one.
                const QPointF from = part == kHeadPart ? tailPoint : headPoint;
                qreal best = kNoMagnetDistance;
                for (qsizetype i = magnets.size() - 1; i >= 0; --i) {
                    const QPointF d = magnets.at(i)->actualLocation() - from;
                    const qreal distance = std::hypot(d.x(), d.y());
                    if (distance < best) {
                        best = distance;
                        row = int(i);
                    }
                }
            }
            const QByteArray toCell = row >= 0 ? "Connections.Row_" + QByteArray::number(row) + ".X" : QByteArray("PinX");
            const int toPart = row >= 0 ? kFirstConnectionPart + row : kPinPart;
            _addChildElementNamed("Connect",
                                  {{"FromSheet", m_graphicTable.value(graphic)},
                                   {"FromPart", QByteArray::number(part)},
                                   {"ToSheet", *found},
                                   {"ToCell", toCell},
                                   {"ToPart", QByteArray::number(toPart)}},
                                  true);
        }
    }
    _popTree();
}
