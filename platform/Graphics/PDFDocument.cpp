/*
 * Opens PDF data through a library module that is looked up at run time, and passes page queries
 * on to the document the module returns. load() fetches the module's entry point, hands it the
 * data and wraps the result; the queries then take turns on one mutex.
 */
#include "Graphics/PDFDocument.h"

#include "Graphics/HelperLocation.h"
#include "Graphics/PDFLibraryInterface.h"

namespace PDFDocumentDetail {

struct PDFLibraryModule {
    PDFLibraryLoadFunction load = nullptr;
    QString failure; // why the module could not be used
};

// Loaded once, on the first PDF, and kept for the rest of the run.
const PDFLibraryModule& pdfLibraryModule()
{
    // The initialiser of a local static runs once even when several threads arrive together. A
    // failed look-up is kept too, so later loads report the same failure without trying again.
    static const PDFLibraryModule module = [] {
        PDFLibraryModule result;
        result.load = reinterpret_cast<PDFLibraryLoadFunction>(HelperLocation::moduleEntry(
            QStringLiteral(MORVANE_PDF_LIBRARY_FROM_LIBRARY), QStringLiteral(MORVANE_PDF_LIBRARY_BUILD_PATH),
            PDFLibraryLoadSymbol, &result.failure));
        return result;
    }();
    return module;
}

} // namespace PDFDocumentDetail

struct PDFDocument::Private {
    std::unique_ptr<PDFLibraryDocument> document;
};

PDFDocument::PDFDocument(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

PDFDocument::~PDFDocument() = default;

std::unique_ptr<PDFDocument> PDFDocument::load(const QByteArray& data, QString* failureReason)
{
    const PDFDocumentDetail::PDFLibraryModule& module = PDFDocumentDetail::pdfLibraryModule();
    // Starts as the module's failure, which is the reason reported when there is no entry point to
    // call.
    QString reason = module.failure;
    std::unique_ptr<PDFLibraryDocument> document(module.load ? module.load(data, &reason) : nullptr);
    if (!document) {
        if (failureReason)
            *failureReason = reason;
        return {};
    }
    auto d = std::make_unique<Private>();
    d->document = std::move(document);
    return std::unique_ptr<PDFDocument>(new PDFDocument(std::move(d)));
}

int PDFDocument::pageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return d->document->pageCount();
}

QSizeF PDFDocument::pageSize(int page) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return d->document->pageSize(page);
}
