#pragma once
// Colours at locations from 0 to 1, drawn linearly at an angle or radially into a rectangle or
// a path, in place of the platform's gradient object. Colours are interpolated in RGB.
#include "AppKit/Color.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <utility>

class BezierPath;
class GraphicsContext;
class QGradient;

class Gradient {
public:
    // From the start colour at 0 to the end colour at 1.
    Gradient(const Color& start, const Color& end);
    // Locations are clamped to 0..1 and sorted (stably); at least one stop is needed, and a
    // single stop paints its colour everywhere. Pattern colours paint their average colour.
    explicit Gradient(QList<std::pair<Color, qreal>> colorsAndLocations);

    int numberOfColorStops() const { return int(m_stops.size()); }
    const std::pair<Color, qreal>& colorStop(int index) const { return m_stops.at(index); }
    // The colour at location, from the two stops around it.
    QColor interpolatedColorAtLocation(qreal location) const;

    // Linear: the first colour on the side of rect the angle points away from, the last on the
    // opposite side; the angle is in degrees from the x axis towards the y axis of the current
    // user space (y down, so 90 runs from the top edge to the bottom edge).
    void drawInRect(GraphicsContext& context, const QRectF& rect, qreal angle) const;
    // Radial: from relativeCenter (-1..1 across rect on each axis, (0, 0) its centre, y down)
    // out to the circle around the rectangle's centre that passes through its corners.
    void drawInRect(GraphicsContext& context, const QRectF& rect, QPointF relativeCenter) const;
    // Linear, clipped to the path and spanning its bounds.
    void drawInBezierPath(GraphicsContext& context, const BezierPath& path, qreal angle) const;

    // The gradient line of a linear drawing: from the start point to the end point.
    static std::pair<QPointF, QPointF> linearEndpoints(const QRectF& rect, qreal angle);

private:
    void setStops(QGradient& gradient) const;
    void fillRect(GraphicsContext& context, const QRectF& rect, QGradient& gradient) const;

    QList<std::pair<Color, qreal>> m_stops;
};
