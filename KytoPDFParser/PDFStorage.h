#pragma once
// An opened PDF file: finds the header, reads the classic cross-reference sections from the end
// of the file back through their Prev chain (newest entry wins), merges the trailers, resolves
// objects on demand through the entry list and makes one page per page of the page tree. The
// bytes are untrusted: a file that cannot be read leaves the storage invalid with the reason,
// never a crash; every count and offset the file gives is bounded by the file's size.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>
#include <vector>

class PDFArray;
class PDFCrossReferenceTable;
class PDFDictionary;
class PDFObject;
class PDFPage;
class PDFXrefTableEntry;

// When set, reading a file logs its timings.
extern bool PDFStorageTimeTrace;

class PDFStorage : public KFObject {
public:
    static constexpr uint32_t kPagesNotSetUp = 0xFFFFFFFF;
    // Limits on what a file may ask of the reader.
    static constexpr int kMaxSections = 4096;        // cross-reference sections in a Prev chain
    static constexpr int kMaxPageTreeDepth = 64;     // page-tree levels, also Parent links followed
    static constexpr uint32_t kMaxPages = 1u << 20;
    static constexpr uint32_t kMinPageBytes = 16;    // no page object is shorter: bounds Count by the file's size

    explicit PDFStorage(const QByteArray& data);
    ~PDFStorage() override;

    // Reads the file: header, cross-reference sections, trailer, catalog and pages. False with
    // errorString() and failure() when it cannot be read; nothing is read without data.
    bool processData();
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    // The exception that stopped reading: its name ("PDF Corrupt", "Encrypted File", …) as the
    // description, its reason as the failure reason.
    const KMError& failure() const { return m_failure; }

    // The file from its header on: every offset of the file counts from its first byte.
    const QByteArray& pdfData() const { return m_data; }
    const QByteArray& data() const { return m_data; }
    // Bytes before the header in the data given.
    qsizetype headerOffset() const { return m_headerOffset; }
    PDFDictionary* trailerDictionary() const { return m_trailer.get(); }
    PDFDictionary* catalogDictionary() const { return m_catalog.get(); }
    PDFDictionary* pagesDictionary() const { return m_pagesDictionary.get(); }
    // The offset after the file's last startxref: the newest cross-reference section.
    uint32_t startXref() const { return m_startXref; }
    const QList<Ref<PDFPage>>& pages() const { return m_pages; }
    // The page-tree root's Count; kPagesNotSetUp until the pages are made.
    uint32_t pageCount() const { return m_pageCount; }
    // One more than the largest object number the table has a place for.
    uint32_t size() const;

    // The entry of the number (free ones too); null past the table's end and for numbers that
    // no section gave an entry.
    PDFXrefTableEntry* xrefEntryForObject(uint32_t number) const;
    // The first page whose page object has the number, or null.
    PDFPage* pageFromPageObjectNumber(uint32_t number) const;
    // The object of the number resolved through the table (the null constant for free numbers),
    // or null when it cannot be read.
    Ref<PDFObject> objectForNumber(uint32_t number) const;

    // The running sums of the page counts of node's kids, worked out once per node: the page
    // walks of all pages of a file take a search per level instead of a pass over the kids.
    const std::vector<uint64_t>& kidPageCounts(PDFDictionary* node, PDFArray& kids) const;

private:
    void readData();
    bool fail(const QString& message);
    QByteArray readLine();
    QByteArray readLineBackwards();
    void readTail();
    // Reads the section at the position; answers its trailer.
    Ref<PDFDictionary> readSection();
    void readSubsection(uint32_t first, uint32_t count);
    void mergeTrailer(PDFDictionary& older);
    void setUpEncryption();
    void setUpPages();

    QByteArray m_data;
    qsizetype m_headerOffset = 0;
    uint32_t m_scanOffset = 0;
    uint32_t m_lineStart = 0; // of the line readLine() read last
    std::shared_ptr<PDFCrossReferenceTable> m_table;
    Ref<PDFDictionary> m_trailer;
    Ref<PDFDictionary> m_catalog;
    Ref<PDFDictionary> m_pagesDictionary;
    QList<Ref<PDFPage>> m_pages;
    uint32_t m_startXref = 0;
    uint32_t m_pageCount = kPagesNotSetUp;
    mutable QHash<const PDFDictionary*, std::vector<uint64_t>> m_kidPageCounts;
    bool m_valid = false;
    QString m_error;
    KMError m_failure;
};
