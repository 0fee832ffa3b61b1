#pragma once
// A parsed PDF file: its cross-reference sections (the newest first, then each /Prev), its
// trailer and its pages in order. The bytes are untrusted: a file that cannot be read leaves
// the storage invalid with an error message, never a crash.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QList>

#include <memory>

class PDFCrossReferenceTable;
class PDFDictionary;
class PDFObject;
class PDFPage;

class PDFStorage : public KFObject {
public:
    // Limits on what a file may ask of the reader.
    static constexpr int kMaxSections = 64;          // cross-reference sections in a /Prev chain
    static constexpr qint64 kMaxObjects = 1 << 22;   // object numbers
    static constexpr int kMaxPageTreeDepth = 64;
    static constexpr int kMaxPages = 1 << 20;

    explicit PDFStorage(const QByteArray& data);
    ~PDFStorage() override;

    // Reads the cross-reference sections, the trailer and the page tree; false with
    // errorString() when the file cannot be read as a PDF with a classic cross-reference table.
    bool processData();
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    // The damage that stopped reading, as the user meets it; null for a file that is only not
    // of a kind this reader takes.
    const KMError& failure() const { return m_failure; }

    const QByteArray& data() const;
    PDFDictionary* trailerDictionary() const { return m_trailer.get(); }
    // The offset of the newest cross-reference section, for the /Prev of an update.
    qint64 startXref() const { return m_startXref; }
    // One more than the largest object number in use (the trailer's /Size).
    uint32_t size() const { return m_size; }
    const QList<Ref<PDFPage>>& pages() const { return m_pages; }
    Ref<PDFObject> objectForNumber(uint32_t number) const;

private:
    bool readData();
    bool fail(const QString& message);
    bool readSection(qint64 offset, PDFCrossReferenceTable& table, Ref<PDFDictionary>& trailer);
    bool collectPages(PDFObject* node, const Ref<PDFDictionary>& inherited, int depth, QList<uint32_t>& visited);

    std::shared_ptr<PDFCrossReferenceTable> m_table;
    Ref<PDFDictionary> m_trailer;
    QList<Ref<PDFPage>> m_pages;
    qint64 m_startXref = -1;
    uint32_t m_size = 0;
    bool m_valid = false;
    QString m_error;
    KMError m_failure;
};
