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
    // The storage's data with the update section behind it, written into one buffer sized ahead
    // for the update's streams (images make an update of megabytes, which would otherwise grow a
    // buffer of its own step by step and then be copied once more behind the file). The data
    // alone when nothing changed.
    QByteArray updatedData() const;
    // Lets go of the storage and the objects.
    void invalidate();

private:
    // Appends the update section to out, whose first byte stands at base in the finished file.
    void appendUpdateSection(QByteArray& out, qint64 base) const;
    // About how many bytes the update section takes: its streams' bytes and room for the rest.
    qsizetype estimatedSectionSize() const;

    Ref<PDFStorage> m_storage;
    QMap<uint32_t, Ref<PDFObject>> m_objects;
    uint32_t m_nextNumber = 0;
};
