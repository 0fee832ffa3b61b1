#pragma once
// Values kept at the archive's precision: each coordinate a 32-bit float, so that what is stored
// compares equal to what is read back.
//
// Every rounding goes through archivePrecisionValue. GCC 12's vectoriser folds the round trip
// double → float → double of two neighbouring values (a point's x and y, a size's width and
// height) into nothing at -O2 and above, so a point "kept at float precision" kept its double
// value in optimised builds only and compared unequal to what the archive read back. The empty
// assembly statement makes the float a value the optimiser must produce, which stops the fold
// and costs nothing measurable.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

inline double archivePrecisionValue(double v)
{
    float f = float(v);
#if defined(__GNUC__)
    asm("" : "+m"(f));
#endif
    return f;
}

inline QPointF archivePrecisionPoint(const QPointF& p)
{
    return QPointF(archivePrecisionValue(p.x()), archivePrecisionValue(p.y()));
}

inline QRectF archivePrecisionRect(const QRectF& r)
{
    return QRectF(archivePrecisionValue(r.x()), archivePrecisionValue(r.y()), archivePrecisionValue(r.width()),
                  archivePrecisionValue(r.height()));
}

inline QSizeF archivePrecisionSize(const QSizeF& s)
{
    return QSizeF(archivePrecisionValue(s.width()), archivePrecisionValue(s.height()));
}
