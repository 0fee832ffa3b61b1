#pragma once
// A PDF page as an image representation: drawn as vector drawing commands into any QPainter
// (so a PDF written around it stays vector), with its page box as natural size.
#include "Graphics/ImageRep.h"

#include <memory>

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

private:
    PDFImageRep(const QByteArray& data, std::unique_ptr<PDFDocument> document);

    QByteArray m_data;
    std::unique_ptr<PDFDocument> m_document;
    int m_pageCount = 0;
    int m_currentPage = 0;
};
