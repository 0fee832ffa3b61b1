#pragma once
// A form external object: content interpreted like a page's, in its own bounding box and
// matrix. The interpreter runs the content; the form holds what the run needs.
#include "PDFXObject.h"

#include <QByteArray>
#include <QRectF>
#include <QTransform>

#include <optional>

class PDFForm final : public PDFXObject {
public:
    PDFForm(const QString& name, PDFObject* object);
    ~PDFForm() override;

    // Reads BBox, Matrix and Resources once.
    void readXObjectDictionary();
    const QRectF& boundingBox();
    // None when the form has no Matrix of six numbers.
    const std::optional<QTransform>& matrix();
    // The form's own resource dictionary, or null.
    PDFDictionary* resources();
    // The decoded content followed by the end marker the interpreter parses up to; null when
    // the content cannot be decoded.
    QByteArray content();

private:
    bool m_read = false;
    QRectF m_boundingBox;
    std::optional<QTransform> m_matrix;
    Ref<PDFDictionary> m_resources;
};
