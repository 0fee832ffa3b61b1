#pragma once
// Points and rectangles kept at the archive's precision: each coordinate a 32-bit float, so that
// what is stored compares equal to what is read back.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

inline QPointF archivePrecisionPoint(const QPointF& p)
{
    return QPointF(float(p.x()), float(p.y()));
}

inline QRectF archivePrecisionRect(const QRectF& r)
{
    return QRectF(float(r.x()), float(r.y()), float(r.width()), float(r.height()));
}

inline QSizeF archivePrecisionSize(const QSizeF& s)
{
    return QSizeF(float(s.width()), float(s.height()));
}
