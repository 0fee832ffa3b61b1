#pragma once
// The entry list of an opened PDF file, indexed by object number, with the file's bytes: the
// storage fills it and every reference read from the file resolves through it. An entry keeps
// the object once read, for the storage's lifetime; references hold the list only weakly, so
// the objects a file's objects refer to never keep the list, and with it each other, alive.
#include "PDFObject.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <memory>

class PDFXrefTableEntry;

class PDFCrossReferenceTable {
public:
    explicit PDFCrossReferenceTable(const QByteArray& data);
    ~PDFCrossReferenceTable();

    const QByteArray& data() const { return m_data; }
    uint32_t count() const { return uint32_t(m_entries.size()); }
    // The entry of the number; null past the end and for numbers with only the placeholder.
    PDFXrefTableEntry* entry(uint32_t number) const;
    // Puts entry at number unless a newer section already gave it one: placeholders fill the
    // list up to number first. Answers whether the entry was taken.
    bool placeEntry(uint32_t number, const Ref<PDFXrefTableEntry>& entry);

    // The object "number g obj … endobj" that the entry points at, read once and kept; null
    // (logged) when the number has no entry in use or the object cannot be read. generation is
    // the referring reference's, warned about when it differs from the entry's.
    PDFObject* resolve(uint32_t number, uint32_t generation) const;

    // Set after the table is made and before references are read from its file.
    void setSelf(std::weak_ptr<const PDFCrossReferenceTable> self) { m_self = std::move(self); }

private:
    QByteArray m_data;
    QList<Ref<PDFXrefTableEntry>> m_entries;
    std::weak_ptr<const PDFCrossReferenceTable> m_self;
    // The objects being read, innermost last: an object whose reading needs itself (a stream
    // whose Length is its own object) cannot be read.
    mutable QSet<uint32_t> m_reading;
};
