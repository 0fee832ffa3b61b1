/*
 * Reads a form's box, matrix and resources on the first call to an accessor, and decodes its
 * content afresh on each request.
 */
#include "PDFForm.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFPage.h"
#include "PDFStream.h"

PDFForm::PDFForm(const QString& name, PDFObject* object) : PDFXObject(name, object)
{
}

PDFForm::~PDFForm() = default;

void PDFForm::readXObjectDictionary()
{
    if (m_read)
        return;
    // Set before the reading, so missing entries are not looked up again on later calls.
    m_read = true;
    PDFDictionary* dictionary = xObjectDictionary();
    PDFObject* box = dictionary->resolvedObjectForKey(QStringLiteral("BBox"));
    if (box && box->array())
        m_boundingBox = box->array()->rect();
    PDFObject* matrixObject = dictionary->resolvedObjectForKey(QStringLiteral("Matrix"));
    PDFArray* numbers = matrixObject ? matrixObject->array() : nullptr;
    // Fewer than six numbers leave the matrix unset, which a caller can tell apart from an
    // identity matrix.
    if (numbers && numbers->count() >= 6) {
        float m[6];
        numbers->fillFloatBuffer(m, 6);
        m_matrix = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    PDFObject* resourcesObject = dictionary->resolvedObjectForKey(QStringLiteral("Resources"));
    m_resources = Ref<PDFDictionary>(resourcesObject ? resourcesObject->dictionary() : nullptr);
}

const QRectF& PDFForm::boundingBox()
{
    readXObjectDictionary();
    return m_boundingBox;
}

const std::optional<QTransform>& PDFForm::matrix()
{
    readXObjectDictionary();
    return m_matrix;
}

PDFDictionary* PDFForm::resources()
{
    readXObjectDictionary();
    return m_resources.get();
}

QByteArray PDFForm::content()
{
    if (!m_xObjectDataStream)
        return {};
    QByteArray data = m_xObjectDataStream->unpackedData();
    // Null is tested rather than empty: a stream that decodes to no bytes still gets the end
    // marker.
    if (data.isNull())
        return {};
    return data + PDFPage::kEndMarker;
}
