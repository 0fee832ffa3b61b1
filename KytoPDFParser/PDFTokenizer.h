#pragma once
// Reads PDF values from the bytes of a file, at an offset, never past the end. Every count,
// nesting depth and length in the file is treated as hostile; what cannot be read gives null.
#include "PDFObject.h"

#include <QByteArray>

#include <algorithm>
#include <memory>
#include <optional>

class PDFCrossReferenceTable;

class PDFTokenizer {
public:
    // Arrays and dictionaries nested deeper than this are refused.
    static constexpr int kMaxNesting = 64;

    PDFTokenizer(const QByteArray& data, qsizetype offset, std::shared_ptr<const PDFCrossReferenceTable> table = {});

    qsizetype offset() const { return m_offset; }
    void setOffset(qsizetype offset) { m_offset = std::clamp<qsizetype>(offset, 0, m_data.size()); }
    // The next value; null at the end or on malformed text.
    Ref<PDFObject> readObject() { return readObject(0); }
    // The next bare word ("obj", "xref", "trailer"); empty when the next token is not one.
    QByteArray readKeyword();
    // The next unsigned integer, or none.
    std::optional<qint64> readUnsigned();
    void skipSpaceAndComments();
    bool atEnd() const { return m_offset >= m_data.size(); }

private:
    Ref<PDFObject> readObject(int depth);
    Ref<PDFObject> readNumberOrReference();
    Ref<PDFObject> readLiteralString();
    Ref<PDFObject> readHexString();
    Ref<PDFObject> readName();
    int peek(qsizetype ahead = 0) const;

    const QByteArray& m_data;
    qsizetype m_offset;
    std::shared_ptr<const PDFCrossReferenceTable> m_table;
};
