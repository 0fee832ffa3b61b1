#pragma once
// A PDF page as an image representation, with its page box as natural size. Pages are drawn
// by the page renderer in a helper process, in the background, and kept as drawing commands
// that play back into any QPainter (so a PDF written around it stays vector); a page the
// helper cannot draw shows the error placeholder.
#include "Graphics/ImageRep.h"
#include "Graphics/PageRendering.h"

#include <QHash>
#include <memory>
#include <mutex>

class PDFDocument;

class PDFImageRep : public ImageRep {
public:
    ~PDFImageRep() override;

    static ImageRepKind imageRepKind();
    // Fails with an error for damaged, encrypted or page-less data.
    static Ref<PDFImageRep> imageRepWithData(const QByteArray& data, KMError* error = nullptr);

    QByteArray PDFRepresentation() const { return m_data; }
    // The current page's crop box in points, at the origin.
    QRectF bounds() const;
    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_currentPage; }
    // Chooses the page drawn (0-based); out-of-range pages are ignored. Updates size().
    void setCurrentPage(int page);

    bool isVector() const override { return true; }
    QString fileType() const override { return QStringLiteral("pdf"); }
    bool drawInRect(QPainter& painter, const QRectF& rect) const override;
    bool isRenderingPending() const override;
    void finishRendering() const override;
    KMError renderingError() const override;

    // Draws page of pdf (pageSize in points) through the helper: its recording, else, when the
    // recording crashed, its pixels at twice the natural resolution (within the helper's cap).
    static PageRendering::Output renderPage(const QByteArray& pdf, int page, const QSizeF& pageSize,
                                            const std::atomic<bool>& cancelled);

private:
    PageRendering& rendering() const;

    PDFImageRep(const QByteArray& data, std::unique_ptr<PDFDocument> document);

    QByteArray m_data;
    std::unique_ptr<PDFDocument> m_document;
    int m_pageCount = 0;
    int m_currentPage = 0;
    mutable std::mutex m_renderingsMutex;
    mutable QHash<int, std::shared_ptr<PageRendering>> m_renderings; // by page, made on first draw
};
