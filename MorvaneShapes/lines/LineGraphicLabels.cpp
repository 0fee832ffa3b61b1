// The labels of a line: the graphics whose label connections point at it, new label
// connections by position or by point, and the placing of labels read from old files.
#include "lines/LineGraphic.h"

#include "geometry/PathMeasurement.h"
#include "lines/KMLabelConnection.h"

#include <cmath>

namespace LineLabelsDetail {

// Where a label goes when the line gives no usable place for it.
constexpr float kMiddleOfLine = 0.5f;

} // namespace LineLabelsDetail

using namespace LineLabelsDetail;

QList<Graphic*> LineGraphic::labels() const
{
    QList<Graphic*> found;
    for (const Ref<Connection>& connection : connections())
        if (connection->isLabelConnection())
            if (Graphic* label = connection->dependent())
                found.append(label);
    return found;
}

Graphic* LineGraphic::labelAtIndex(int index) const
{
    const QList<Graphic*> all = labels();
    return index >= 0 && index < all.size() ? all[index] : nullptr;
}

void LineGraphic::addLabelGraphics(QList<Graphic*>& graphics) const
{
    for (Graphic* label : labels())
        if (!graphics.contains(label))
            graphics.append(label);
}

Ref<KMLabelConnection> LineGraphic::newLabelConnectionAtPosition(float position)
{
    return makeRef<KMLabelConnection>(this, position);
}

Ref<KMLabelConnection> LineGraphic::newLabelConnectionAtPoint(QPointF point)
{
    const BezierPath* path = bezierPath();
    float position = convertToNewPosition(*path, path->getPositionForPoint(point));
    // A line of no length has no nearest place.
    if (bezierLength(*path) == 0 || !std::isfinite(position) || position < 0 || position > 1)
        position = kMiddleOfLine;
    return newLabelConnectionAtPosition(position);
}

void LineGraphic::computeLabelLocations()
{
    resetConnections();
}
