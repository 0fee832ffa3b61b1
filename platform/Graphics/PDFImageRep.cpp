/*
 * Turns PDF data into an image representation whose size follows the current page.
 * imageRepWithData() checks the header, loads the document and checks the first page's box before
 * constructing anything. Drawing, waiting and error queries all go through rendering(), which
 * makes one PageRendering for each page when first asked and keeps it, so returning to a page
 * reuses its result. The work itself is renderPage(), which is static and needs only the values it
 * is given.
 */
#include "Graphics/PDFImageRep.h"

#include "Graphics/PDFDocument.h"
#include "Graphics/PageRenderer.h"

#include <cmath>

namespace PDFImageRepDetail {

// The header may follow leading junk; readers look this far for it.
constexpr qsizetype kHeaderSearchBytes = 1024;
// Page boxes beyond this side length are refused (points; ten times the format's own limit).
constexpr qreal kMaxPageSide = 144000.0;

KMError readError(const QString& reason)
{
    return imageError(ImageErrorCorrupt, QStringLiteral("The PDF image could not be read."), reason);
}

// Both sides must be finite, above zero and within the limit, since later code scales by them and
// converts them to int.
bool plausibleSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0
        && size.width() <= kMaxPageSide && size.height() <= kMaxPageSide;
}

// Pages drawn by the raster renderer get this many pixels a point, within its pixel cap.
constexpr qreal kRasterPixelsPerPoint = 2.0;

// A page of 612 by 792 points asks for 1224 by 1584 pixels. Past the cap both sides shrink by the
// square root of the ratio, which keeps the proportions: four times too many pixels halves each
// side. A side that truncates to 0 becomes 1.
QSize rasterSize(const QSizeF& points)
{
    QSizeF pixels = points * kRasterPixelsPerPoint;
    const qreal area = pixels.width() * pixels.height();
    if (area > qreal(PageRenderer::kMaxRasterPixels))
        pixels *= std::sqrt(qreal(PageRenderer::kMaxRasterPixels) / area);
    return QSize(std::max(1, int(pixels.width())), std::max(1, int(pixels.height())));
}

} // namespace PDFImageRepDetail

// The page count is read from m_document, not from the parameter, which has been moved from by
// then. This relies on m_document being declared before m_pageCount.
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
    // The constructor takes the first page's size unchecked, so it has to be refused here.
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
    // A page with an unusable box leaves both the current page and the size as they were.
    if (!PDFImageRepDetail::plausibleSize(pageSize))
        return;
    m_currentPage = page;
    setSize(pageSize);
}

PageRendering::Output PDFImageRep::renderPage(const QByteArray& pdf, int page, const QSizeF& pageSize,
                                              const std::atomic<bool>& cancelled)
{
    PageRendering::Output out;
    bool crashed = false;
    out.picture = PageRenderer::recordPage(pdf, page, &cancelled, &out.error, &crashed);
    // Only a crash leads to the raster attempt; an ordinary failure keeps its error, and a
    // cancelled job starts no second one.
    if (!out.picture && crashed && !cancelled) {
        KMError rasterError;
        out.pixels = PageRenderer::rasterPage(pdf, page, PDFImageRepDetail::rasterSize(pageSize), &cancelled, &rasterError);
        // Pixels clear the recording's error. If this attempt fails as well, the recording's error
        // is the one reported and rasterError is dropped.
        if (!out.pixels.isNull())
            out.error = KMError();
    }
    return out;
}

PageRendering& PDFImageRep::rendering() const
{
    std::lock_guard<std::mutex> lock(m_renderingsMutex);
    // A page not seen before gets an empty pointer here, filled below while the lock is still
    // held.
    std::shared_ptr<PageRendering>& slot = m_renderings[m_currentPage];
    if (!slot) {
        // The job works on copies, so choosing another page later does not change what it draws.
        const QByteArray pdf = m_data;
        const int page = m_currentPage;
        const QSizeF pageSize = size();
        slot = std::make_shared<PageRendering>(
            [pdf, page, pageSize](const std::atomic<bool>& cancelled) { return renderPage(pdf, page, pageSize, cancelled); },
            this);
    }
    // The reference is to the object the pointer owns, so it stays valid when the hash grows and
    // moves its pointers.
    return *slot;
}

bool PDFImageRep::drawInRect(QPainter& painter, const QRectF& rect) const
{
    return rendering().draw(painter, rect, size());
}

bool PDFImageRep::isRenderingPending() const
{
    return !rendering().isFinished();
}

void PDFImageRep::finishRendering() const
{
    rendering().wait();
}

KMError PDFImageRep::renderingError() const
{
    PageRendering& page = rendering();
    // The output is read only once the job has finished; until then the answer is an empty error.
    return page.isFinished() ? page.output().error : KMError();
}
