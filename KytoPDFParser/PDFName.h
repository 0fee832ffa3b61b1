#pragma once
// A PDF name; its text is kept without the leading solidus. Also reads the keywords and
// operators of the parser, which are names without the solidus.
#include "PDFObject.h"

// 1 for each byte that ends a name or keyword: white space and the delimiters. NUL is not one.
extern const unsigned char PDFNameBreakTable[256];

class PDFName final : public PDFObject {
public:
    explicit PDFName(const QString& text) : m_text(text) {}
    static Ref<PDFName> nameWithString(const QString& text) { return makeRef<PDFName>(text); }
    // Reads the run of bytes from offset up to the first break byte or end (number signs are kept
    // as they stand) and leaves offset on the byte that ended it. An empty run gives an empty name.
    static Ref<PDFName> createWithBytes(const char* bytes, uint32_t& offset, uint32_t end);
    static QString readText(const char* bytes, uint32_t& offset, uint32_t end);

    int32_t objectType() const override { return NameKind; }
    QString stringValue() const override { return m_text; }
    const QString& string() const { return m_text; }
    int appendToData(QByteArray& data, int after) const override { return appendName(m_text, data, after); }
    // Bytes outside printable ASCII, and delimiters, which a name cannot hold as they stand,
    // are written as #xx escapes.
    static int appendName(const QString& text, QByteArray& data, int after);
    QVariantMap debugDictionary() const override;

    static bool isBreak(uchar byte) { return PDFNameBreakTable[byte] != 0; }

private:
    QString m_text;
};
