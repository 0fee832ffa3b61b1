#pragma once
// PDF data of one page made by drawing: the page is the given rectangle of the drawing's own
// y-down coordinates, in points. What is drawn as paths, text and PDF images stays vector.
#include <QByteArray>
#include <QRectF>
#include <functional>

class QPainter;

QByteArray PDFDataFromDrawing(const QRectF& bounds, const std::function<void(QPainter& painter)>& draw);
