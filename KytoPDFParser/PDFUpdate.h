#pragma once
// An incremental update of an opened PDF: objects replaced or deleted under their numbers and
// new objects under newly allocated ones (free numbers first), written as the one section to
// append to the file: the objects, a classic cross-reference section, a trailer chained to the
// file's newest section, startxref and the end-of-file marker.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QMap>

#include <set>

class PDFObject;
class PDFStorage;
class PDFUpdateXref;

class PDFUpdate : public KFObject {
public:
    explicit PDFUpdate(const Ref<PDFStorage>& storage);
    ~PDFUpdate() override;

    PDFStorage* storage() const { return m_storage.get(); }
    // Replaces the number's object, or deletes the number when object is null.
    void setObject(const Ref<PDFObject>& object, uint32_t number);
    // Stores the object (null stands for the null constant) under a newly allocated number: the
    // lowest free one, else one past the largest in use. The reference retains the update until
    // invalidate().
    Ref<PDFUpdateXref> referenceToNewIndirectObject(const Ref<PDFObject>& object);
    // The object recorded for the number; null when the number is unchanged or deleted.
    PDFObject* updatedObjectForNumber(uint32_t number) const;
    // The recorded generation, else the base file's, else 0.
    uint32_t currentGenerationOfNumber(uint32_t number) const;
    uint32_t largestAllocatedNumber() const { return m_largestAllocatedNumber; }
    bool isEmpty() const { return m_updates.isEmpty(); }
    // The bytes to append right after the storage's data; empty when nothing was recorded (or
    // the storage could not be read).
    QByteArray updateSection() const;
    // The file with the update section behind it in one buffer, sized ahead for the update's
    // streams (an update of images runs to megabytes). file is the base file as given, which
    // ends with the storage's data (bytes before its header may precede it); by default the
    // storage's data. The file alone when nothing changed.
    QByteArray updatedData() const;
    QByteArray updatedData(const QByteArray& file) const;
    // Empties the records and the free list, breaking the cycles between the update and the
    // references it handed out; the storage stays.
    void invalidate();

    // The order objects are written in: numbers with an entry in the base file by that entry's
    // offset field (the next free number for a free entry), then the others by number.
    bool sortByObjectLocation(uint32_t a, uint32_t b) const;

private:
    struct Record {
        uint32_t generation = 0;
        Ref<PDFObject> object; // null: deleted
    };
    // Appends the section to out, whose first byte stands at base, counted from the file's
    // header.
    void appendUpdateSection(QByteArray& out, qint64 base) const;
    qsizetype estimatedSectionSize() const;

    Ref<PDFStorage> m_storage;
    QMap<uint32_t, Record> m_updates;
    std::set<uint32_t> m_freelist;
    mutable uint32_t m_largestAllocatedNumber = 0;
};
