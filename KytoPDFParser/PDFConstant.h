#pragma once
// The PDF constants true, false and null: one shared instance each, told apart by identity.
#include "PDFObject.h"

class PDFConstant final : public PDFObject {
public:
    static PDFConstant* null();
    static PDFConstant* trueValue();
    static PDFConstant* falseValue();

    int32_t objectType() const override;
    QString stringValue() const override { return QString::fromLatin1(m_text); }
    int appendToData(QByteArray& data, int after) const override;

private:
    explicit PDFConstant(const char* text) : m_text(text) { retain(); } // never freed
    const char* m_text;
};
