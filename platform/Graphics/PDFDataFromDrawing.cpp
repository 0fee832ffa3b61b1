/*
 * Records the caller's drawing into a one-page PDF held in memory, with the bounds' size as the
 * page size. Empty bounds, a missing callback or a painter that cannot start give an empty array.
 */
#include "Graphics/PDFDataFromDrawing.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace PDFDataFromDrawingDetail {

// At this resolution one unit of the painter is one point of the page.
constexpr int kPointsPerInch = 72;

} // namespace PDFDataFromDrawingDetail

QByteArray PDFDataFromDrawing(const QRectF& bounds, const std::function<void(QPainter& painter)>& draw)
{
    if (bounds.isEmpty() || !draw)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // This scope ends the painter, then the writer, so the PDF is complete before bytes is
        // returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(PDFDataFromDrawingDetail::kPointsPerInch);
        writer.setPageSize(QPageSize(bounds.size(), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        if (!painter.isActive())
            return {};
        // With bounds starting at (10, 20), that point lands on the page's corner.
        painter.translate(-bounds.topLeft());
        draw(painter);
    }
    return bytes;
}
