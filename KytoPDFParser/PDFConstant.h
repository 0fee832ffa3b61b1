#pragma once
// The PDF constants true, false and null, and the mark the parser leaves on its operand stack
// where an array or dictionary begins: one shared instance each, told apart by identity.
#include "PDFObject.h"

class PDFConstant final : public PDFObject {
public:
    static PDFConstant* mark();
    static PDFConstant* null();
    static PDFConstant* trueValue();
    static PDFConstant* falseValue();

    int32_t objectType() const override;
    QString stringValue() const override;
    int appendToData(QByteArray& data, int after) const override;
    QVariantMap debugDictionary() const override;

private:
    PDFConstant() { retain(); } // never freed
};
