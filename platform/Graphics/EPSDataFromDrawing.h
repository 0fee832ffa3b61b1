#pragma once
// Encapsulated PostScript made by drawing, the PostScript counterpart of PDFDataFromDrawing: a
// page the size of the given rectangle of the drawing's y-down coordinates, in points. Paths and
// text (as outlines) stay vector; what PostScript cannot express (gradients, patterns) reaches
// the output as images that QPainter renders for it, and translucent areas as pictures of what
// they blend with.
#include <QByteArray>
#include <QRectF>
#include <functional>

class QPainter;

// Empty for an empty rectangle or when the drawing could not start. The text begins with the
// "%!PS-Adobe-3.0 EPSF-3.0" line and carries the bounding box comments. PostScript paints
// opaquely: a translucent fill or image is blended with what lies beneath it as pixels at
// dotsPerInch (of the page's points), inside the translucent area only.
QByteArray EPSDataFromDrawing(const QRectF& bounds, const std::function<void(QPainter& painter)>& draw,
                              qreal dotsPerInch = 72);
