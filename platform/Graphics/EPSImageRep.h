#pragma once
// Encapsulated PostScript as an image representation: its bounding box gives the natural size;
// it is converted to PDF once, through Ghostscript, and drawn as that PDF (vector).
#include "Graphics/ImageRep.h"

class PDFImageRep;

class EPSImageRep : public ImageRep {
public:
    ~EPSImageRep() override;

    static ImageRepKind imageRepKind();
    // Reads plain EPS and EPS behind the binary preview header; fails with an error when there
    // is no usable bounding box or the conversion fails.
    static Ref<EPSImageRep> imageRepWithData(const QByteArray& data, KMError* error = nullptr);

    // The bytes as given (with any binary preview header).
    QByteArray EPSRepresentation() const { return m_data; }
    // The PostScript's %%BoundingBox (the high-resolution one when present), in points.
    QRectF boundingBox() const { return m_boundingBox; }
    QByteArray PDFRepresentation() const;

    bool isVector() const override { return true; }
    QString fileType() const override { return QStringLiteral("eps"); }
    bool drawInRect(QPainter& painter, const QRectF& rect) const override;

    // The PostScript section of data (plain EPS as it is, the section named by a binary preview
    // header); empty when the data is neither.
    static QByteArray postScriptSection(const QByteArray& data);
    // The bounding box declared in the PostScript's comments; empty when absent or unusable.
    static QRectF parseBoundingBox(const QByteArray& postScript);

private:
    EPSImageRep(const QByteArray& data, const QRectF& boundingBox, Ref<PDFImageRep> pdf);

    QByteArray m_data;
    QRectF m_boundingBox;
    Ref<PDFImageRep> m_pdf;
};
