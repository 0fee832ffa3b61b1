#pragma once
// Where each object of a PDF file starts, and reading an object by its number. Shared by the
// storage and by the references read from its file, so a reference can be followed as long as
// it lives.
#include "PDFObject.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

class PDFCrossReferenceTable {
public:
    explicit PDFCrossReferenceTable(const QByteArray& data) : m_data(data) {}

    const QByteArray& data() const { return m_data; }
    // Records the offset of an object unless a later section already did.
    void addEntry(uint32_t number, qint64 offset) { m_offsets.insert(number, offset); }
    bool hasEntry(uint32_t number) const { return m_offsets.contains(number); }
    // The object "number g obj … endobj", or null (logged) when it is missing or malformed. Each
    // call reads afresh, so objects read never refer to one another and cannot form cycles.
    Ref<PDFObject> readObject(uint32_t number) const;

    // Set after the table is filled and before it is shared.
    void setSelf(std::weak_ptr<const PDFCrossReferenceTable> self) { m_self = std::move(self); }

private:
    QByteArray m_data;
    QHash<uint32_t, qint64> m_offsets;
    std::weak_ptr<const PDFCrossReferenceTable> m_self;
    // The objects being read, innermost last.
    mutable QSet<uint32_t> m_reading;
};
