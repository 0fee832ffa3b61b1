#pragma once
// A PDF string: its bytes as they stand in the file (escapes decoded), and text conversion to
// and from PDFDocEncoding.
#include "PDFObject.h"

#include <optional>

class PDFString final : public PDFObject {
public:
    explicit PDFString(const QByteArray& bytes) : m_bytes(bytes) {}

    int32_t objectType() const override { return StringKind; }
    QByteArray bytes() const { return m_bytes; }
    // The text, read as UTF-16 when it starts with the byte-order mark, else as PDFDocEncoding.
    QString stringValue() const override;
    // Literal form for printable text, hexadecimal form for anything else.
    int appendToData(QByteArray& data, int after) const override;

    // What converting does with text that PDFDocEncoding cannot hold.
    enum class Unrepresentable { Refuse, UTF16 };
    // The text in PDFDocEncoding; with UTF16, text it cannot hold becomes UTF-16 big-endian
    // behind the byte-order mark; with Refuse, such text gives nothing.
    static std::optional<QByteArray> convertToPDFDocEncoding(const QString& text, Unrepresentable fallback);

private:
    QByteArray m_bytes;
};
