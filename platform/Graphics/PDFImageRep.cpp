#include "Graphics/PDFImageRep.h"

#include "Graphics/PDFDocument.h"

#include <QPainter>

namespace PDFImageRepDetail {

// The header may follow leading junk; readers look this far for it.
constexpr qsizetype kHeaderSearchBytes = 1024;
// Page boxes beyond this side length are refused (points; ten times the format's own limit).
constexpr qreal kMaxPageSide = 144000.0;

KMError readError(const QString& reason)
{
    return imageError(ImageErrorCorrupt, QStringLiteral("The PDF image could not be read."), reason);
}

bool plausibleSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0
        && size.width() <= kMaxPageSide && size.height() <= kMaxPageSide;
}

} // namespace PDFImageRepDetail

PDFImageRep::PDFImageRep(const QByteArray& data, std::unique_ptr<PDFDocument> document)
    : m_data(data)
    , m_document(std::move(document))
    , m_pageCount(m_document->pageCount())
{
    setSize(m_document->pageSize(0));
}

PDFImageRep::~PDFImageRep() = default;

ImageRepKind PDFImageRep::imageRepKind()
{
    ImageRepKind kind;
    kind.name = QStringLiteral("pdf");
    kind.fileTypes = {QStringLiteral("pdf")};
    kind.mimeTypes = {QStringLiteral("application/pdf")};
    kind.canInitWithData = [](const QByteArray& data) {
        return data.left(PDFImageRepDetail::kHeaderSearchBytes).contains("%PDF-");
    };
    kind.imageRepsWithData = [](const QByteArray& data, KMError* error) {
        QList<Ref<ImageRep>> reps;
        if (Ref<PDFImageRep> rep = imageRepWithData(data, error))
            reps.append(rep);
        return reps;
    };
    return kind;
}

Ref<PDFImageRep> PDFImageRep::imageRepWithData(const QByteArray& data, KMError* error)
{
    using namespace PDFImageRepDetail;
    if (!data.left(kHeaderSearchBytes).contains("%PDF-")) {
        setError(error, readError(QStringLiteral("The data has no PDF header.")));
        return {};
    }
    QString reason;
    std::unique_ptr<PDFDocument> document = PDFDocument::load(data, &reason);
    if (!document) {
        setError(error, readError(reason));
        return {};
    }
    if (!plausibleSize(document->pageSize(0))) {
        setError(error, readError(QStringLiteral("The first page of the PDF has no usable page box.")));
        return {};
    }
    return Ref<PDFImageRep>(new PDFImageRep(data, std::move(document)));
}

QRectF PDFImageRep::bounds() const
{
    return QRectF(QPointF(0, 0), size());
}

void PDFImageRep::setCurrentPage(int page)
{
    if (page < 0 || page >= m_pageCount || page == m_currentPage)
        return;
    const QSizeF pageSize = m_document->pageSize(page);
    if (!PDFImageRepDetail::plausibleSize(pageSize))
        return;
    m_currentPage = page;
    setSize(pageSize);
}

bool PDFImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    const QSizeF natural = size();
    if (rect.isEmpty() || natural.isEmpty())
        return false;
    painter.save();
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / natural.width(), rect.height() / natural.height());
    painter.setClipRect(QRectF(QPointF(0, 0), natural), Qt::IntersectClip);
    const bool drawn = m_document->drawPage(m_currentPage, painter);
    painter.restore();
    return drawn;
}
