#include "PDFConstant.h"

PDFConstant* PDFConstant::null()
{
    static PDFConstant* const constant = new PDFConstant("null");
    return constant;
}

PDFConstant* PDFConstant::trueValue()
{
    static PDFConstant* const constant = new PDFConstant("true");
    return constant;
}

PDFConstant* PDFConstant::falseValue()
{
    static PDFConstant* const constant = new PDFConstant("false");
    return constant;
}

int32_t PDFConstant::objectType() const { return this == null() ? NullKind : BooleanKind; }

int PDFConstant::appendToData(QByteArray& data, int after) const
{
    if (!isDelimiterOrSpace(after))
        data += ' ';
    data += m_text;
    return data.back();
}
