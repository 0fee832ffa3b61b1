#pragma once
// Plane-geometry functions shared by graphics, tables and tools: resize-knob numbering, rotation
// about a centre, boxes round turned rectangles, transform descriptions and the rounded clip.
// Angles are degrees; a positive angle turns from +x towards +y.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
class QTransform;

// Knob codes 1..8 to their side position (each -1, 0 or 1). False for 0 and codes above 8, the
// outputs then untouched.
bool KMKnobToXY(quint32 knob, qint32* x, qint32* y);
// The knob code at side position x, y; 0 for the centre and for positions outside -1..1.
quint32 KMKnobFromXY(qint32 x, qint32 y);

QPointF KMRotatePointByDegreesAboutCenter(const QPointF& point, float angle, const QPointF& center);
// The size of the axis-aligned box enclosing a rectangle of size turned by angle.
QSizeF KMSizeOfCircumscribedRectAtAngle(const QSizeF& size, float angle);
// The axis-aligned rectangle with rect's centre enclosing rect turned about its centre.
QRectF KMCircumscribedRectAtAngle(const QRectF& rect, float angle);

// "[m11 m12 m21 m22 tX tY]", each coefficient as printf's %g writes it.
QString KMStringFromNSAffineTransform(const QTransform& transform);
QString KMStringFromCGAffineTransform(float a, float b, float c, float d, float tx, float ty);

// Narrows the painter's clip to rect with all four corners rounded by cornerRadius (intersecting
// the clip already in force); the caller's save/restore ends it.
void clipRoundedRect(QPainter& painter, const QRectF& rect, float cornerRadius);
