/*
 * Keeps a list of points as one flat float vector, x then y for each, and edits, measures and
 * constrains them. Point i sits at elements 2i and 2i + 1, so every change adds or removes values
 * in pairs. Coordinates are narrowed to float on the way in, and reads outside the list give the
 * zero point instead of failing. The list is written out as strings of the form "{x, y}" and
 * loaded back through the matching parser.
 */
#include "geometry/KMPointArray.h"

#include "KytoFoundation/KFFloatString.h"

#include <QTransform>

#include <cmath>
#include <limits>

namespace KMPointArrayDetail {

constexpr double kMinusDegreesToRadians = -0.017453292519943295;
// Constraint thresholds on |dy| / |dx|: steeper than 1.5 snaps vertical, above 0.5 diagonal.
constexpr double kVerticalRatio = 1.5;
constexpr double kDiagonalRatio = 0.5;

} // namespace KMPointArrayDetail

QString KMStringFromPoint(const QPointF& point)
{
    return QLatin1Char('{') + KFShortestFloatString(float(point.x())) + QLatin1String(", ")
           + KFShortestFloatString(float(point.y())) + QLatin1Char('}');
}

// Either brace may be missing, so "1,2" reads like "{1,2}". Text with no comma, a second comma or
// a part that is not a number gives the zero point, which a caller cannot tell from a real "{0,
// 0}".
QPointF KMPointFromString(const QString& string)
{
    // Read through views of the string: a document holds a point string for every point of every
    // line, and copies of its pieces were most of what reading one cost.
    QStringView s = QStringView(string).trimmed();
    if (s.startsWith(QLatin1Char('{')))
        s = s.sliced(1);
    if (s.endsWith(QLatin1Char('}')))
        s.chop(1);
    // Exactly one comma, found in one pass.
    qsizetype comma = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u',')
            continue;
        if (comma >= 0)
            return QPointF();
        comma = i;
    }
    if (comma < 0)
        return QPointF();
    float x = 0, y = 0;
    if (!KFFloatFromString(s.first(comma), &x) || !KFFloatFromString(s.sliced(comma + 1), &y))
        return QPointF();
    return QPointF(x, y);
}

// Four zeros are two points at the origin, the same state that loadListRepresentation falls back
// to.
KMPointArray::KMPointArray() : m_values(4, 0.0f) {}

// With a count of 0 the pointer is not read, so it may be null.
KMPointArray::KMPointArray(const QPointF* points, quint32 count)
{
    m_values.reserve(size_t(count) * 2);
    for (quint32 i = 0; i < count; ++i)
        addPoint(points[i]);
}

KMPointArray::KMPointArray(const QList<QPointF>& points)
    : KMPointArray(points.constData(), quint32(points.size()))
{
}

QList<QPointF> KMPointArray::points() const
{
    QList<QPointF> result;
    result.reserve(count());
    for (quint32 i = 0; i < count(); ++i)
        result.append(pointAtIndex(i));
    return result;
}

void KMPointArray::setPoint(const QPointF& point, quint32 index)
{
    if (index >= count())
        return;
    m_values[2 * size_t(index)] = float(point.x());
    m_values[2 * size_t(index) + 1] = float(point.y());
}

void KMPointArray::addPoint(const QPointF& point)
{
    m_values.push_back(float(point.x()));
    m_values.push_back(float(point.y()));
}

// The new point takes the given index and later points move up by one; an index at or past the end
// appends.
void KMPointArray::insertPoint(const QPointF& point, quint32 index)
{
    if (index >= count()) {
        addPoint(point);
        return;
    }
    const float pair[2] = {float(point.x()), float(point.y())};
    m_values.insert(m_values.begin() + 2 * std::ptrdiff_t(index), pair, pair + 2);
}

void KMPointArray::removePointAtIndex(quint32 index)
{
    if (index >= count())
        return;
    const auto at = m_values.begin() + 2 * std::ptrdiff_t(index);
    m_values.erase(at, at + 2);
}

QPointF KMPointArray::pointAtIndex(quint32 index) const
{
    if (index >= count())
        return QPointF();
    return QPointF(m_values[2 * size_t(index)], m_values[2 * size_t(index) + 1]);
}

void KMPointArray::transformUsingAffineTransform(const QTransform* transform)
{
    if (!transform)
        return;
    // Each result depends on its own point alone, so the points can be overwritten in place.
    for (quint32 i = 0; i < count(); ++i)
        setPoint(transform->map(pointAtIndex(i)), i);
}

// Snaps to a horizontal, vertical or diagonal line through reference. From (0, 0), (4, 10) becomes
// (0, 10), (10, 8) becomes (8, 8) and (10, 4) becomes (10, 0). The diagonal case keeps y and moves
// x to the same distance, on the side where the point lies. A point equal to reference falls
// through to the last case and stays put.
QPointF KMPointArray::constrainPoint(const QPointF& point, const QPointF& reference)
{
    using namespace KMPointArrayDetail;
    const float dx = float(point.x()) - float(reference.x());
    const float dy = float(point.y()) - float(reference.y());
    const double adx = std::abs(double(dx)), ady = std::abs(double(dy));
    if (ady > kVerticalRatio * adx)
        return QPointF(reference.x(), point.y());
    if (ady > kDiagonalRatio * adx)
        return QPointF(dx > 0 ? float(reference.x()) + float(ady) : float(reference.x()) - float(ady), point.y());
    return QPointF(point.x(), reference.y());
}

// The reference is the point before index, the first one wrapping to the last. An index equal to
// count() also uses the last point, which suits a point not yet added.
QPointF KMPointArray::constrainedPoint(const QPointF& point, quint32 index) const
{
    return constrainPoint(point, pointAtIndex(index == 0 ? count() - 1 : index - 1));
}

// The mirror of constrainedPoint: the reference is the following point, and the last one wraps to
// the first.
QPointF KMPointArray::reverseConstrainedPoint(const QPointF& point, quint32 index) const
{
    return constrainPoint(point, pointAtIndex(index + 1 == count() ? 0 : index + 1));
}

// An index outside the list excludes nothing. With no point left to measure, the result is an
// empty rectangle at the origin.
QRectF KMPointArray::boundsExcludingPoint(quint32 index) const
{
    float x = 0, y = 0, w = 0, h = 0;
    bool seen = false;
    for (quint32 i = 0; i < count(); ++i) {
        if (i == index)
            continue;
        const float px = m_values[2 * size_t(i)], py = m_values[2 * size_t(i) + 1];
        if (!seen) {
            x = px;
            y = py;
            seen = true;
            continue;
        }
        if (px < x) {
            // The width grows by as much as the left edge moves, so the right edge stays: x 2,
            // width 3 and a point at 0 give x 0, width 5.
            w += x - px;
            x = px;
        } else if (px > x + w) {
            w = px - x;
        }
        if (py < y) {
            h += y - py;
            y = py;
        } else if (py > y + h) {
            h = py - y;
        }
    }
    return QRectF(x, y, w, h);
}

// Turns the points by -angle, so that the sought box lies along the axes, takes its extremes there
// and turns only the centre back. For (0, 0) and (10, 10) at 45 degrees the size is about 14.14 x
// 0 and the centre (5, 5).
KMAngledBounds KMPointArray::boundsAtAngle(float angle) const
{
    using namespace KMPointArrayDetail;
    if (angle == 0.0f) {
        const QRectF b = bounds();
        return {b.center(), b.size()};
    }
    const double t = double(angle) * kMinusDegreesToRadians;
    const double c = std::cos(t), s = std::sin(t);
    double minU = 0, maxU = 0, minV = 0, maxV = 0;
    const quint32 n = std::max(count(), 1u); // an empty array measures its zero point
    for (quint32 i = 0; i < n; ++i) {
        const QPointF p = pointAtIndex(i);
        const double u = c * p.x() - s * p.y(), v = s * p.x() + c * p.y();
        if (i == 0) {
            minU = maxU = u;
            minV = maxV = v;
        } else {
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
    }
    const double cu = (maxU + minU) / 2, cv = (maxV + minV) / 2;
    return {QPointF(float(c * cu + s * cv), float(c * cv - s * cu)),
            QSizeF(float(maxU - minU), float(maxV - minV))};
}

// The square of the largest distance of an inner point from the line through the first and last
// points, divided by the squared length between those two. It therefore does not change with
// scale: (0, 0), (5, 1), (10, 0) gives 1 / 100 = 0.01.
float KMPointArray::deviance() const
{
    const quint32 n = count();
    if (n <= 2)
        return 0.0f;
    const float p0x = m_values[0], p0y = m_values[1];
    const float dx = m_values[2 * size_t(n - 1)] - p0x, dy = m_values[2 * size_t(n - 1) + 1] - p0y;
    const float l2 = dx * dx + dy * dy;
    float largest = 0.0f;
    if (l2 == 0.0f) {
        // The chord is a point: the quotient is not finite, so it never passes as straight.
        for (quint32 i = 1; i + 1 < n && largest == 0.0f; ++i)
            largest = std::max(std::abs(m_values[2 * size_t(i)] - p0x), std::abs(m_values[2 * size_t(i) + 1] - p0y));
        // NaN means that no inner point leaves the first one; comparing it with a limit by < or >
        // is false either way.
        return largest > 0.0f ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    }
    for (quint32 i = 1; i + 1 < n; ++i) {
        const float wx = m_values[2 * size_t(i)] - p0x, wy = m_values[2 * size_t(i) + 1] - p0y;
        const float k = dx * wx + dy * wy;
        // Subtracting the projection on the chord leaves the perpendicular part of the offset.
        const float ex = wx - (dx / l2) * k, ey = wy - (dy / l2) * k;
        largest = std::max(largest, ex * ex + ey * ey);
    }
    return largest / l2;
}

QVariantList KMPointArray::listRepresentation() const
{
    QVariantList list;
    list.reserve(count());
    for (quint32 i = 0; i < count(); ++i)
        list.append(KMStringFromPoint(pointAtIndex(i)));
    return list;
}

void KMPointArray::loadListRepresentation(const QVariant& list)
{
    m_values.clear();
    // Only an exact QVariantList is accepted, which the cast below relies on; a QStringList also
    // ends in the two zero points. An empty list is accepted and leaves no points.
    if (list.typeId() != QMetaType::QVariantList) {
        m_values.assign(4, 0.0f);
        return;
    }
    // A list, as just checked: read in place.
    const QVariantList& strings = *static_cast<const QVariantList*>(list.constData());
    m_values.reserve(size_t(strings.size()) * 2);
    // An entry that is not a string still adds a zero point, so later points keep their indices.
    for (const QVariant& s : strings)
        addPoint(s.typeId() == QMetaType::QString ? KMPointFromString(*static_cast<const QString*>(s.constData())) : QPointF());
}
