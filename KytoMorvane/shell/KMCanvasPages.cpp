/*
 * Renders canvases as pages through a QPainter, for a paged device or for an in-memory PDF. Both
 * page loops hand each canvas to drawCanvas, which sets up scale, centring and clip, then draws
 * the layers through a view that reports itself as printing. The loops differ in who decides the
 * page size: printing takes the device's layout, while the PDF sets the page from the canvas
 * before starting it.
 */
#include "shell/KMCanvasPages.h"

#include "shell/KytoMorvaneBundle.h"

#include "Foundation/KMError.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/OffscreenDrawingView.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace KMCanvasPagesDetail {

constexpr qreal kMinimumPageSide = 1.0;    // points, for a canvas without a size
constexpr int kPDFResolution = 72;         // dots per inch: PDF units are points

// Code 1 of the application's domain: an export that produced no data or failed.
constexpr int kExportFailedCode = 1;

// Both lists are walked from the end, so the first layer and the first graphic are painted last
// and lie on top. The save and restore around each graphic keep its pen, clip or transform from
// leaking into the next one.
void drawPrintableLayers(KMAbstractDrawingView& view, QPainter& painter, KMModel* canvas)
{
    const QList<Ref<KMLayer>> layers = canvas->combinedLayers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        if (!(*layer)->isVisible() || !(*layer)->isPrintable())
            continue;
        const QList<Ref<Graphic>> run = (*layer)->graphics();
        for (auto graphic = run.rbegin(); graphic != run.rend(); ++graphic) {
            (*graphic)->prepareToDraw();
            painter.save();
            (*graphic)->drawShadowInView(&view);
            (*graphic)->drawInView(&view);
            painter.restore();
        }
    }
}

class PrintingDrawingView : public OffscreenDrawingView {
public:
    using OffscreenDrawingView::OffscreenDrawingView;
    bool isPrinting() const override { return true; }
    bool isRenderingVectorGraphics() const override { return true; }
};

} // namespace KMCanvasPagesDetail

void KMCanvasPages::drawCanvas(QPainter& painter, KMModel* canvas, const QRectF& pageRect)
{
    using namespace KMCanvasPagesDetail;
    if (!canvas || pageRect.isEmpty())
        return;
    // The minimum side keeps the divisions below from dividing by zero when a canvas has no size.
    const QSizeF size = canvas->canvasSize().expandedTo(QSizeF(kMinimumPageSide, kMinimumPageSide));
    // The smaller ratio keeps the proportions: a 200 by 100 canvas on a 600 by 600 page gets
    // min(3, 6) = 3 and covers 600 by 300, with 150 units free above and below.
    const qreal scale = std::min(pageRect.width() / size.width(), pageRect.height() / size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(pageRect.center());
    painter.scale(scale, scale);
    painter.translate(-size.width() / 2, -size.height() / 2);
    // The clip is set after the transforms, so it is in canvas coordinates and cuts off graphics
    // that reach past the canvas edge.
    painter.setClipRect(QRectF(QPointF(), size));
    PrintingDrawingView view(&painter, scale);
    drawPrintableLayers(view, painter, canvas);
    painter.restore();
}

bool KMCanvasPages::printCanvases(QPagedPaintDevice& device, const QList<KMModel*>& canvases)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    bool first = true;
    for (KMModel* canvas : canvases) {
        // The device already stands on its first page after begin, so a new page is asked for only
        // from the second canvas on. A null canvas still uses up a page, which stays blank.
        if (!first && !device.newPage())
            return false;
        first = false;
        const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
        drawCanvas(painter, canvas, QRectF(QPointF(), page.size()));
    }
    return painter.end();
}

QByteArray KMCanvasPages::pdfOfCanvases(const QList<KMModel*>& canvases, KMError* error)
{
    using namespace KMCanvasPagesDetail;
    const auto failed = [error](const QString& reason) {
        setError(error, KMError(KMErrorDomain, kExportFailedCode,
                                KMLocalizedString(QStringLiteral("The PDF could not be made.")), reason));
        return QByteArray();
    };
    if (canvases.isEmpty())
        return failed(KMLocalizedString(QStringLiteral("There is no canvas to export.")));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kPDFResolution);
    writer.setCreator(QStringLiteral("KytoMorvane"));
    const auto pageSizeOf = [](KMModel* canvas) {
        const QSizeF size = canvas->canvasSize().expandedTo(QSizeF(kMinimumPageSide, kMinimumPageSide));
        return QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch);
    };
    writer.setPageMargins(QMarginsF());
    // The first page takes its size when the painter begins, so margins and size must be set
    // before that.
    writer.setPageSize(pageSizeOf(canvases.first()));
    QPainter painter;
    if (!painter.begin(&writer))
        return failed(KMLocalizedString(QStringLiteral("The PDF writer could not start.")));
    for (qsizetype index = 0; index < canvases.size(); ++index) {
        if (index > 0) {
            // The size must be set before newPage, because it applies to the page that is started
            // next.
            writer.setPageSize(pageSizeOf(canvases[index]));
            writer.newPage();
        }
        const QSizeF size = canvases[index]->canvasSize().expandedTo(QSizeF(kMinimumPageSide, kMinimumPageSide));
        drawCanvas(painter, canvases[index], QRectF(QPointF(), size));
    }
    // Ending the painter completes the PDF in the buffer, so the bytes are returned only after it.
    if (!painter.end())
        return failed(KMLocalizedString(QStringLiteral("The PDF writer could not finish.")));
    return bytes;
}
