/*
 * Turns copied graphics into PNG, TIFF or PDF bytes. provideImageTypes registers a provider per
 * image type, and nothing is drawn until one is read. dataForType then rebuilds the graphics in a
 * document of their own and measures the area they cover. A PDF is painted graphic by graphic,
 * while the other two types go through one rendered image. Empty bytes stand for a failure at any
 * of these steps, and also for a type that is not an image.
 */
#include "canvas/KMClipboardRenderer.h"

#include "tools/PasteboardHelper.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/RenderingView.h"
#include "graphics/OffscreenDrawingView.h"

#include "AppKit/Pasteboard.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace KMClipboardRendererDetail {

constexpr int kPDFResolution = 72; // dots per inch: PDF units are points

// The copied graphics on the first canvas of a document of their own.
struct RebuiltGraphics {
    // Owns the canvas that canvas() returns as a plain pointer, so that pointer must not outlive
    // this struct.
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    QRectF area;
    KMModel* canvas() const { return document->models().first().get(); }
};

RebuiltGraphics rebuild(const QVariantMap& graphicFormat)
{
    RebuiltGraphics rebuilt;
    PasteboardHelper helper;
    helper.unloadFromPropertyList(graphicFormat, rebuilt.document.get(), rebuilt.canvas(), true);
    // The area stays empty here, which is how dataForType learns that there is nothing to draw.
    if (helper.graphics().isEmpty())
        return rebuilt;
    KMLayer* layer = rebuilt.canvas()->layers().first().get();
    // The helper's graphics stand back to front, and each added graphic goes in front of those
    // added before it: the copied order comes back.
    layer->addGraphics(helper.graphics());
    QList<Graphic*> drawn;
    for (const Ref<Graphic>& graphic : helper.graphics())
        drawn.append(graphic.get());
    // Rounded outwards to whole points so that no edge is cut: a span from 10.3 to 20.6 becomes 10
    // to 21.
    rebuilt.area = KMModel::drawingBoundsForGraphics(drawn).toAlignedRect();
    return rebuilt;
}

QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray pdfOf(const RebuiltGraphics& rebuilt)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so canvas coordinates need no scaling.
    writer.setResolution(kPDFResolution);
    writer.setPageSize(QPageSize(rebuilt.area.size(), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return {};
    painter.setRenderHint(QPainter::Antialiasing);
    // Moves the area's corner to the page's corner: with an area at (100, 50), a graphic there
    // lands at (0, 0).
    painter.translate(-rebuilt.area.topLeft());
    OffscreenDrawingView view(&painter, 1.0);
    const QList<Ref<Graphic>> graphics = rebuilt.canvas()->graphics();
    // The canvas lists its graphics front first, so they are walked in reverse to paint the back
    // ones first.
    for (auto graphic = graphics.crbegin(); graphic != graphics.crend(); ++graphic) {
        (*graphic)->prepareToDraw();
        painter.save();
        (*graphic)->drawShadowInView(&view);
        (*graphic)->drawInView(&view);
        painter.restore();
    }
    // Ending the painter finishes the PDF, so it must come before the bytes are returned.
    painter.end();
    return bytes;
}

} // namespace KMClipboardRendererDetail

QByteArray KMClipboardRenderer::dataForType(const QVariantMap& graphicFormat, const QString& type, double pixelsPerPoint)
{
    using namespace KMClipboardRendererDetail;
    if (type != Pasteboard::PNGType && type != Pasteboard::TIFFType && type != Pasteboard::PDFType)
        return {};
    const RebuiltGraphics rebuilt = rebuild(graphicFormat);
    if (rebuilt.area.isEmpty())
        return {};
    if (type == Pasteboard::PDFType)
        return pdfOf(rebuilt);
    RenderingView view(pixelsPerPoint);
    view.setDrawBackground(false);
    const QImage image = view.imageOfModel(rebuilt.canvas(), rebuilt.area);
    if (image.isNull())
        return {};
    return encodedImage(image, type == Pasteboard::PNGType ? "png" : "tiff");
}

void KMClipboardRenderer::provideImageTypes(Pasteboard& pasteboard, const QVariantMap& graphicFormat,
                                            const QStringList& types, double pixelsPerPoint)
{
    for (const QString& type : types)
        if (type == Pasteboard::PNGType || type == Pasteboard::TIFFType || type == Pasteboard::PDFType)
            pasteboard.setDataProvider(type, [graphicFormat, type, pixelsPerPoint] {
                // The captures are copies, because this runs when a reader asks, long after the
                // caller's arguments may be gone.
                return dataForType(graphicFormat, type, pixelsPerPoint);
            });
}
