/*
 * Turns a pixel position into a blend fraction for one gradient image. The constructor works out
 * either a direction and projected length, or a centre and greatest distance, and fraction() then
 * reads only the set that m_linear selects. The width and height given to fraction() must be those
 * given to the constructor, since the lengths were derived from them.
 */
#include "styles/FillBlendGeometry.h"

#include "styles/FillStyleElement.h"

#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

QPointF rotated(QPointF point, double degrees)
{
    return QTransform().rotate(degrees).map(point);
}

} // namespace

FillBlendGeometry::FillBlendGeometry(qint32 fillType, float angle, QPointF center, float rotation, int width,
                                     int height)
    : m_linear(fillType == FillStyleElement::LinearFill)
{
    if (m_linear) {
        m_linearSize = linearFillSize(angle, float(width), float(height));
        // The rotation by -angle maps a pixel offset onto the gradient direction: its x is
        // x·cos + y·sin of the angle.
        const double radians = qDegreesToRadians(double(angle));
        m_cos = std::cos(radians);
        m_sin = std::sin(radians);
    } else {
        m_radialCenter = QPointF(float(width * center.x()), float(height * center.y()));
        m_maxRadialRadius = maxRadiusRotation(m_radialCenter, rotation, float(width), float(height));
    }
}

QSizeF FillBlendGeometry::linearFillSize(float angle, float width, float height)
{
    // Two corners are enough, because the other two are their negatives and have the same absolute
    // extents. A 100 × 50 rectangle at 0 degrees gives 100 × 50, and at 90 degrees 50 × 100.
    const QPointF a = rotated(QPointF(width / 2, height / 2), angle);
    const QPointF b = rotated(QPointF(-width / 2, height / 2), angle);
    return QSizeF(float(2 * std::max(std::abs(a.x()), std::abs(b.x()))),
                  float(2 * std::max(std::abs(a.y()), std::abs(b.y()))));
}

float FillBlendGeometry::maxRadiusRotation(QPointF center, float rotation, float width, float height)
{
    const QPointF c = rotated(center, rotation);
    double farthest = 0;
    for (const QPointF corner : {QPointF(width / 2, height / 2), QPointF(-width / 2, height / 2),
                                 QPointF(width / 2, -height / 2), QPointF(-width / 2, -height / 2)}) {
        const QPointF d = rotated(corner, rotation) - c;
        farthest = std::max(farthest, d.x() * d.x() + d.y() * d.y());
    }
    return float(std::sqrt(farthest));
}

float FillBlendGeometry::fraction(int column, int row, int width, int height) const
{
    if (m_linear) {
        const double x = column - width / 2;
        const double y = row - height / 2;
        const float along = float(x * m_cos + y * m_sin);
        const float length = float(m_linearSize.width());
        // Moves the origin from the middle to the start: with width 100 and angle 0, column 0
        // gives (-50 + 50) / 100 = 0 and column 75 gives 0.75.
        return (along + length / 2) / length;
    }
    const double dx = column - (width * 0.5 + m_radialCenter.x());
    const double dy = row - (height * 0.5 + m_radialCenter.y());
    const float distance = float(std::sqrt(dx * dx + dy * dy));
    const float t = distance / m_maxRadialRadius;
    return std::isfinite(t) ? t : 0.0f;
}
