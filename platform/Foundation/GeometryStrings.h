#pragma once
// Points, sizes and rectangles as the text archives hold them: "{x, y}", "{w, h}" and
// "{{x, y}, {w, h}}", numbers written as printf's %g (six significant digits). Reading is
// lenient: the numbers are taken in order from any text, and missing ones are 0.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

QString stringFromPoint(QPointF point);
QString stringFromSize(QSizeF size);
QString stringFromRect(const QRectF& rect);

QPointF pointFromString(QStringView text);
QSizeF sizeFromString(QStringView text);
QRectF rectFromString(QStringView text);
