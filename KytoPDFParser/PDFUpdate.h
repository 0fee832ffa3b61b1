#pragma once
// An incremental update of a parsed PDF: objects replaced under their numbers and new objects,
// written as the bytes to append to the file (the objects, a cross-reference section and a
// trailer that points back at the file's own section).
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QMap>

class PDFObject;
class PDFStorage;
class PDFXref;

class PDFUpdate : public KFObject {
public:
    explicit PDFUpdate(const Ref<PDFStorage>& storage);
    ~PDFUpdate() override;

    PDFStorage* storage() const { return m_storage.get(); }
    void setObject(const Ref<PDFObject>& object, uint32_t number);
    // Adds the object under the next free number; answers the reference to it.
    Ref<PDFXref> referenceToNewIndirectObject(const Ref<PDFObject>& object);
    bool isEmpty() const { return m_objects.isEmpty(); }
    // The bytes to append to the storage's data; empty when nothing changed.
    QByteArray updateSection() const;
    // Lets go of the storage and the objects.
    void invalidate();

private:
    Ref<PDFStorage> m_storage;
    QMap<uint32_t, Ref<PDFObject>> m_objects;
    uint32_t m_nextNumber = 0;
};
