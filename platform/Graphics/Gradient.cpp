/*
 * Turns an ordered list of colour stops into QGradient brushes and paints them through
 * GraphicsContext::draw, so that a gradient gets the context's alpha, operation, shadow and focus
 * ring. The constructors leave the stops sorted by location, and both interpolation and drawing
 * rely on that order. Each drawInRect works out only the geometry and hands a QGradient without
 * stops to fillRect, which adds them and fills. Drawing in a path is the linear case under a
 * temporary clip.
 */
#include "Graphics/Gradient.h"

#include "AppKit/BezierPath.h"
#include "Graphics/GraphicsContext.h"
#include "KytoBase/KBAssert.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace GradientDetail {

constexpr qreal kDegreesToRadians = M_PI / 180.0;

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    auto lerp = [t](float x, float y) { return float((1.0 - t) * x + t * y); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                            lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

} // namespace GradientDetail

Gradient::Gradient(const Color& start, const Color& end) : m_stops{{start, 0.0}, {end, 1.0}} {}

Gradient::Gradient(QList<std::pair<Color, qreal>> colorsAndLocations)
    : m_stops(std::move(colorsAndLocations))
{
    if (m_stops.isEmpty())
        KBRaise(NSInvalidArgumentException, QStringLiteral("A gradient needs at least one colour"));
    // NaN is replaced first because clamp would let it through, and it would break the ordering
    // that the sort needs.
    for (auto& stop : m_stops)
        stop.second = std::isnan(stop.second) ? 0.0 : std::clamp(stop.second, qreal(0), qreal(1));
    std::stable_sort(m_stops.begin(), m_stops.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
}

QColor Gradient::interpolatedColorAtLocation(qreal location) const
{
    if (location <= m_stops.front().second)
        return m_stops.front().first.toQColor().toRgb();
    for (qsizetype i = 1; i < m_stops.size(); ++i) {
        const auto& [color, at] = m_stops[i];
        // The first stop at or past location closes the interval: with stops at 0.2 and 0.6,
        // location 0.3 gives t = 0.1 / 0.4 = 0.25. Where two stops share a location, the earlier
        // colour is returned for it.
        if (location <= at) {
            const auto& [before, from] = m_stops[i - 1];
            const qreal t = at > from ? (location - from) / (at - from) : 1.0;
            return GradientDetail::mix(before.toQColor().toRgb(), color.toQColor().toRgb(), t);
        }
    }
    return m_stops.back().first.toQColor().toRgb();
}

void Gradient::setStops(QGradient& gradient) const
{
    QGradientStops stops;
    for (const auto& [color, location] : m_stops)
        stops.append({location, color.toQColor().toRgb()});
    // QGradient keeps one colour per location; nudge coincident stops apart so that a hard
    // transition stays hard.
    for (qsizetype i = 1; i < stops.size(); ++i)
        if (stops[i].first <= stops[i - 1].first)
            stops[i].first = std::min(1.0, stops[i - 1].first + 1e-6);
    if (stops.size() == 1)
        stops.append({1.0, stops.front().second});
    gradient.setStops(stops);
}

void Gradient::fillRect(GraphicsContext& context, const QRectF& rect, QGradient& gradient) const
{
    gradient.setSpread(QGradient::PadSpread);
    setStops(gradient);
    const QBrush brush(gradient);
    context.draw(rect, [&](QPainter& p) { p.fillRect(rect, brush); });
}

// For a rectangle 100 wide and 50 high, angle 0 gives half = 50 and a line from the left edge to
// the right one; angle 90 gives half = 25, from top to bottom.
std::pair<QPointF, QPointF> Gradient::linearEndpoints(const QRectF& rect, qreal angle)
{
    const qreal radians = angle * GradientDetail::kDegreesToRadians;
    const QPointF direction(std::cos(radians), std::sin(radians));
    // Half the length of the rectangle's projection on the direction: the first and last
    // colours then just touch the rectangle's extreme corners.
    const qreal half = (rect.width() * std::abs(direction.x())
                        + rect.height() * std::abs(direction.y()))
                       / 2.0;
    return {rect.center() - direction * half, rect.center() + direction * half};
}

void Gradient::drawInRect(GraphicsContext& context, const QRectF& rect, qreal angle) const
{
    const auto [start, end] = linearEndpoints(rect, angle);
    QLinearGradient gradient(start, end);
    fillRect(context, rect, gradient);
}

void Gradient::drawInRect(GraphicsContext& context, const QRectF& rect,
                          QPointF relativeCenter) const
{
    // A relativeCenter of (1, 1) lands on the bottom right corner, which is exactly on the circle
    // below: a 30 by 40 rectangle has radius 25.
    const QPointF focal(rect.center().x() + relativeCenter.x() * rect.width() / 2.0,
                        rect.center().y() + relativeCenter.y() * rect.height() / 2.0);
    const qreal radius = std::hypot(rect.width(), rect.height()) / 2.0;
    // The lower limit keeps the radius above zero when the rectangle is empty.
    QRadialGradient gradient(rect.center(), std::max<qreal>(radius, 1e-6), focal);
    fillRect(context, rect, gradient);
}

void Gradient::drawInBezierPath(GraphicsContext& context, const BezierPath& path,
                                qreal angle) const
{
    const QPainterPath outline = path.toQPainterPath();
    // Clips only ever intersect, so the save is what lets the caller's clip come back afterwards.
    context.saveGState();
    context.clipToPath(outline);
    drawInRect(context, outline.boundingRect(), angle);
    context.restoreGState();
}
