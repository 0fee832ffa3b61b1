/*
 * Holds the four constants as objects created on first use and compared by address. Type and text
 * are worked out from that identity, so a constant must come from its accessor.
 */
#include "PDFConstant.h"

PDFConstant* PDFConstant::mark()
{
    static PDFConstant* const constant = new PDFConstant;
    return constant;
}

PDFConstant* PDFConstant::null()
{
    static PDFConstant* const constant = new PDFConstant;
    return constant;
}

PDFConstant* PDFConstant::trueValue()
{
    static PDFConstant* const constant = new PDFConstant;
    return constant;
}

PDFConstant* PDFConstant::falseValue()
{
    static PDFConstant* const constant = new PDFConstant;
    return constant;
}

int32_t PDFConstant::objectType() const
{
    if (this == trueValue() || this == falseValue())
        return BooleanKind;
    if (this == null())
        return NullKind;
    return this == mark() ? MarkKind : OtherKind;
}

QString PDFConstant::stringValue() const
{
    if (this == mark())
        return QStringLiteral("mark");
    if (this == null())
        return QStringLiteral("null");
    if (this == trueValue())
        return QStringLiteral("true");
    return this == falseValue() ? QStringLiteral("false") : QStringLiteral("unknownvalue");
}

int PDFConstant::appendToData(QByteArray& data, int after) const
{
    // A space is needed only when the last written character would run into the word: after "["
    // the text is "[true", after a name "/Open true".
    if (!isOneOf(after, " \n\r[<"))
        data += ' ';
    data += stringValue().toLatin1();
    // The last character written goes back to the caller, which passes it to the next object as
    // after.
    return data.back();
}

QVariantMap PDFConstant::debugDictionary() const
{
    QVariantMap dictionary = PDFObject::debugDictionary();
    dictionary.insert(QStringLiteral("constant"), stringValue());
    return dictionary;
}
