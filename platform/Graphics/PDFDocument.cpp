#include "Graphics/PDFDocument.h"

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
