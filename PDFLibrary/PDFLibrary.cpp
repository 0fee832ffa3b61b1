// The PDF library module: reads PDF structure (pages and their boxes) for the platform layer's
// PDFDocument, which loads this module on first use.
#include "Graphics/PDFLibraryInterface.h"

#include <memory>
#include <mutex>
#include <poppler-qt6.h>

namespace {

void silencePDFLibraryMessages()
{
    // Poppler's message handler is global to the process, so it is set once, even when several
    // threads load documents.
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

// Owns the Poppler document for as long as the caller keeps this object. Page indices start at 0.
class LoadedPDFDocument final : public PDFLibraryDocument {
public:
    explicit LoadedPDFDocument(std::unique_ptr<Poppler::Document> document)
        : m_document(std::move(document))
    {
    }

    int pageCount() const override { return m_document->numPages(); }

    QSizeF pageSize(int page) const override
    {
        // An index out of range gives the same invalid size as a page that Poppler cannot make.
        if (page < 0 || page >= m_document->numPages())
            return {};
        const std::unique_ptr<Poppler::Page> p = m_document->page(page);
        return p ? p->pageSizeF() : QSizeF();
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

} // namespace

// Returns a new document that the caller must delete, or null with the reason in failureReason,
// which may itself be null.
extern "C" Q_DECL_EXPORT PDFLibraryDocument* morvanePDFLibraryLoad(const QByteArray& data, QString* failureReason)
{
    silencePDFLibraryMessages();
    const auto fail = [&](const QString& reason) -> PDFLibraryDocument* {
        if (failureReason)
            *failureReason = reason;
        return nullptr;
    };
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(data);
    if (!document)
        return fail(QStringLiteral("The PDF structure is damaged."));
    // Tested before the page count, so that a locked file is reported as protected and not as one
    // without pages.
    if (document->isLocked())
        return fail(QStringLiteral("The PDF is protected by a password."));
    if (document->numPages() <= 0)
        return fail(QStringLiteral("The PDF has no pages."));
    return new LoadedPDFDocument(std::move(document));
}
