#pragma once
// A PDF array of values, in order.
#include "PDFObject.h"

#include <QList>
#include <QRectF>

class PDFArray final : public PDFObject {
public:
    PDFArray() = default;
    // The rectangle as [floor(x) floor(y) ceil(x + width) ceil(y + height)].
    static Ref<PDFArray> newFromRect(const QRectF& rect);

    int32_t objectType() const override { return ArrayKind; }
    PDFArray* array() override { return this; }
    int appendToData(QByteArray& data, int after) const override;

    qsizetype count() const { return m_objects.size(); }
    // Null past the end; a reference is not followed.
    PDFObject* objectAtIndex(qsizetype index) const;
    const QList<Ref<PDFObject>>& objects() const { return m_objects; }

    void addObject(const Ref<PDFObject>& object);
    void addObjects(const QList<Ref<PDFObject>>& objects);
    void addInt(int32_t value);
    void addFloat(float value);
    // x, y, x + width, y + height; integral: floor, floor, ceil, ceil as integers, else reals.
    void addRect(const QRectF& rect, bool integral);

private:
    QList<Ref<PDFObject>> m_objects;
};
