#pragma once
// A PDF string: its bytes exactly as decoded (any byte value), read from literal, hexadecimal or
// ASCII85 text and written back in the shorter of the literal and hexadecimal forms.
#include "PDFObject.h"

#include <optional>

class PDFString final : public PDFObject {
public:
    explicit PDFString(const QByteArray& bytes) : m_bytes(bytes) {}
    // The text's bytes when it is ASCII, else no bytes.
    static Ref<PDFString> stringWithString(const QString& text);

    // The readers start at offset (after the opening delimiter), read no byte at or past end,
    // leave offset after the closing delimiter and answer the decoded bytes. Truncated or
    // malformed text raises "PDF Data Garbled".
    static QByteArray readLiteral(const char* bytes, uint32_t& offset, uint32_t end);
    static QByteArray readHex(const char* bytes, uint32_t& offset, uint32_t end);
    static QByteArray read85(const char* bytes, uint32_t& offset, uint32_t end);

    int32_t objectType() const override { return StringKind; }
    QByteArray data() override { return m_bytes; }
    const QByteArray& bytes() const { return m_bytes; }
    // The text, read as UTF-16 when it starts with the byte-order mark, else as Latin-1.
    QString stringValue() const override;
    void setDecryptor(PDFObjectDecryptor* decryptor) override;
    // Byte order with bytes taken as signed (so 128 and above sort first), shorter first on a
    // common prefix: -1, 0 or 1.
    int compare(const PDFString& other) const;
    // A literal when fewer than one byte in five needs escaping, else hexadecimal.
    int appendToData(QByteArray& data, int after) const override;
    QVariantMap debugDictionary() const override;

private:
    QByteArray m_bytes;
};

// The text, canonically composed, as the bytes of a PDF text string in PDFDocEncoding. A
// character the encoding lacks becomes the byte replacement when it is 0 or more; with -2 the
// whole text is written as UTF-16 big-endian behind FE FF instead; with any other negative
// replacement the result is none.
std::optional<QByteArray> convertToPDFDocEncoding(const QString& text, int32_t replacement);
