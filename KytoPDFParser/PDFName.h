#pragma once
// A PDF name; its text is kept without the leading solidus.
#include "PDFObject.h"

class PDFName final : public PDFObject {
public:
    explicit PDFName(const QString& text) : m_text(text) {}
    static Ref<PDFName> nameWithString(const QString& text) { return makeRef<PDFName>(text); }

    int32_t objectType() const override { return NameKind; }
    QString stringValue() const override { return m_text; }
    int appendToData(QByteArray& data, int after) const override { return appendName(m_text, data, after); }
    // Bytes outside the printable ASCII range, and delimiters, are written as #xx escapes.
    static int appendName(const QString& text, QByteArray& data, int after);

private:
    QString m_text;
};
