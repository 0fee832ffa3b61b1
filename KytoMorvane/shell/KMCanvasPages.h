#pragma once
// Canvases drawn as pages: one canvas a page, scaled to fit the page's printable area and
// centred, with only the printable layers. Printing and the PDF of Save To both draw this way.
#include <QByteArray>
#include <QList>
#include <QRectF>

class KMError;
class KMModel;
class QPagedPaintDevice;
class QPainter;

namespace KMCanvasPages {

// Draws the canvas into pageRect (device units of the painter).
void drawCanvas(QPainter& painter, KMModel* canvas, const QRectF& pageRect);

// Draws the canvases on the device, one a page (the device's first page is used for the first
// canvas); false when the device could not be painted on.
bool printCanvases(QPagedPaintDevice& device, const QList<KMModel*>& canvases);

// The canvases as a PDF document, each page the size of its canvas; empty with *error when
// there is nothing to draw or the drawing failed.
QByteArray pdfOfCanvases(const QList<KMModel*>& canvases, KMError* error);

} // namespace KMCanvasPages
