#include "Graphics/PDFDocument.h"

#include <QPainter>
#include <poppler-qt6.h>

namespace PDFDocumentDetail {

void silenceLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

} // namespace PDFDocumentDetail

struct PDFDocument::Private {
    std::unique_ptr<Poppler::Document> document;
};

PDFDocument::PDFDocument(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

PDFDocument::~PDFDocument() = default;

std::unique_ptr<PDFDocument> PDFDocument::load(const QByteArray& data, QString* failureReason)
{
    PDFDocumentDetail::silenceLibraryMessages();
    const auto fail = [&](const QString& reason) {
        if (failureReason)
            *failureReason = reason;
        return std::unique_ptr<PDFDocument>();
    };
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    if (!document)
        return fail(QStringLiteral("The PDF structure is damaged."));
    if (document->isLocked())
        return fail(QStringLiteral("The PDF is protected by a password."));
    if (document->numPages() <= 0)
        return fail(QStringLiteral("The PDF has no pages."));
    document->setRenderBackend(Poppler::Document::QPainterBackend);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    auto d = std::make_unique<Private>();
    d->document = std::move(document);
    return std::unique_ptr<PDFDocument>(new PDFDocument(std::move(d)));
}

int PDFDocument::pageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return d->document->numPages();
}

QSizeF PDFDocument::pageSize(int page) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (page < 0 || page >= d->document->numPages())
        return {};
    const std::unique_ptr<Poppler::Page> p = d->document->page(page);
    return p ? p->pageSizeF() : QSizeF();
}

bool PDFDocument::drawPage(int page, QPainter& painter) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (page < 0 || page >= d->document->numPages())
        return false;
    if (m_recordedPage != page) {
        const std::unique_ptr<Poppler::Page> p = d->document->page(page);
        if (!p)
            return false;
        QPicture recording;
        QPainter recorder(&recording);
        // At 72 dpi one unit of the page is one point.
        const bool rendered = p->renderToPainter(&recorder, 72.0, 72.0);
        recorder.end();
        if (!rendered)
            return false;
        m_recording = recording;
        m_recordedPage = page;
    }
    // Playback scales by the device's resolution over the recording's; that is undone, since
    // the page is already in the painter's units.
    const QPaintDevice* device = painter.device();
    const qreal sx = device && device->logicalDpiX() > 0 ? qreal(m_recording.logicalDpiX()) / device->logicalDpiX() : 1;
    const qreal sy = device && device->logicalDpiY() > 0 ? qreal(m_recording.logicalDpiY()) / device->logicalDpiY() : 1;
    painter.save();
    painter.scale(sx, sy);
    painter.drawPicture(0, 0, m_recording);
    painter.restore();
    return true;
}
