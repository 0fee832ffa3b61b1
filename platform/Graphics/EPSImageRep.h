#pragma once
// Encapsulated PostScript as an image representation: its bounding box gives the natural size.
// On first draw it is converted to PDF through Ghostscript and that page drawn by the page
// renderer, both in the background under the page-rendering limits; it then draws as vector
// drawing commands, or as the error placeholder when either step failed.
#include "Graphics/ImageRep.h"
#include "Graphics/PageRendering.h"

#include <memory>

class EPSImageRep : public ImageRep {
public:
    ~EPSImageRep() override;

    static ImageRepKind imageRepKind();
    // Reads plain EPS and EPS behind the binary preview header; fails with an error when there
    // is no usable bounding box. The conversion waits for the first draw.
    static Ref<EPSImageRep> imageRepWithData(const QByteArray& data, KMError* error = nullptr);

    // The bytes as given (with any binary preview header).
    QByteArray EPSRepresentation() const { return m_data; }
    // The PostScript's %%BoundingBox (the high-resolution one when present), in points.
    QRectF boundingBox() const { return m_boundingBox; }
    // The converted PDF; waits for the conversion, empty when it failed (see renderingError).
    QByteArray PDFRepresentation() const;

    bool isVector() const override { return true; }
    QString fileType() const override { return QStringLiteral("eps"); }
    bool drawInRect(QPainter& painter, const QRectF& rect) const override;
    bool isRenderingPending() const override { return !m_rendering->isFinished(); }
    void finishRendering() const override { m_rendering->wait(); }
    KMError renderingError() const override;

    // The PostScript section of data (plain EPS as it is, the section named by a binary preview
    // header); empty when the data is neither.
    static QByteArray postScriptSection(const QByteArray& data);
    // The bounding box declared in the PostScript's comments; empty when absent or unusable.
    static QRectF parseBoundingBox(const QByteArray& postScript);

private:
    EPSImageRep(const QByteArray& data, const QByteArray& postScript, const QRectF& boundingBox);

    QByteArray m_data;
    QRectF m_boundingBox;
    std::unique_ptr<PageRendering> m_rendering;
};
