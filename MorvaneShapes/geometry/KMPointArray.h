#pragma once
// KMPointArray: the ordered, growable list of points that lines keep as their points and bends and
// Bézier shapes as their on-curve and control points. One contiguous buffer of 32-bit float pairs.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariant>

#include <vector>

class QTransform;

// The box of KMPointArray::boundsAtAngle: its centre and its size along the turned axes.
struct KMAngledBounds {
    QPointF center;
    QSizeF size;
};

class KMPointArray : public KFObject {
public:
    // Two zero points, not none.
    KMPointArray();
    // A copy of count consecutive points; count 0 gives an empty array.
    KMPointArray(const QPointF* points, quint32 count);
    explicit KMPointArray(const QList<QPointF>& points);

    // An independent copy (copyWithZone: and mutableCopyWithZone: alike).
    Ref<KMPointArray> copy() const { return makeRef<KMPointArray>(*this); }

    quint32 count() const { return quint32(m_values.size() / 2); }
    void removeAllPoints() { m_values.clear(); }
    QList<QPointF> points() const;
    // Out-of-range indices are absorbed: setting and removing do nothing, inserting appends,
    // reading gives the zero point.
    void setPoint(const QPointF& point, quint32 index);
    void addPoint(const QPointF& point);
    void insertPoint(const QPointF& point, quint32 index);
    void removePointAtIndex(quint32 index);
    QPointF pointAtIndex(quint32 index) const;
    // Null changes nothing.
    void transformUsingAffineTransform(const QTransform* transform);

    // The point snapped to the horizontal, vertical or 45-degree line through reference.
    static QPointF constrainPoint(const QPointF& point, const QPointF& reference);
    // Snapped relative to the point before index (the last point for index 0).
    QPointF constrainedPoint(const QPointF& point, quint32 index) const;
    // Snapped relative to the point after index (the first point for the last index).
    QPointF reverseConstrainedPoint(const QPointF& point, quint32 index) const;

    QRectF bounds() const { return boundsExcludingPoint(count()); }
    // The smallest axis-aligned rectangle holding every point but the one at index; the zero
    // rectangle when no point is left.
    QRectF boundsExcludingPoint(quint32 index) const;
    // The smallest box with sides along the axes turned by angle degrees holding every point.
    KMAngledBounds boundsAtAngle(float angle) const;
    // Squared largest distance of an interior point from the chord first-last, relative to the
    // squared chord length; 0 with two points or fewer, not finite when the chord is a point.
    float deviance() const;

    // One "{x, y}" string a point.
    QVariantList listRepresentation() const;
    // Replaces the points with those of a list of point strings; anything but a list (nil) gives
    // two zero points. An unreadable string reads as the zero point.
    void loadListRepresentation(const QVariant& list);

    // Raw access to the x, y pairs.
    const float* data() const { return m_values.data(); }

    friend bool operator==(const KMPointArray& a, const KMPointArray& b) { return a.m_values == b.m_values; }

private:
    std::vector<float> m_values; // x0, y0, x1, y1, ...
};

// The point-list string forms: "{x, y}", each number in the shortest general decimal form that
// reads back as the same 32-bit float (the %g form for values of six digits or fewer).
QString KMStringFromPoint(const QPointF& point);
// Accepts what KMStringFromPoint writes, with or without braces and spaces; unreadable text gives
// the zero point.
QPointF KMPointFromString(const QString& string);
