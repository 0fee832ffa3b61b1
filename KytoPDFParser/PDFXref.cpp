#include "PDFXref.h"

#include "PDFCrossReferenceTable.h"

PDFXref::PDFXref(uint32_t number, uint32_t generation, std::shared_ptr<const PDFCrossReferenceTable> table)
    : m_number(number), m_generation(generation), m_table(std::move(table))
{
}

PDFXref::PDFXref(uint32_t number, const Ref<PDFObject>& object) : m_number(number), m_object(object), m_triedToResolve(true) {}

PDFObject* PDFXref::resolved() const
{
    if (!m_triedToResolve) {
        m_triedToResolve = true;
        if (m_table)
            m_object = m_table->readObject(m_number);
    }
    // A reference to a reference is not chased: a file could make that a loop.
    return m_object && m_object->objectType() != ReferenceKind ? m_object.get() : nullptr;
}

PDFObject* PDFXref::realObject() { return resolved(); }

int32_t PDFXref::intValue() const { return resolved() ? resolved()->intValue() : 0; }

float PDFXref::floatValue() const { return resolved() ? resolved()->floatValue() : 0; }

QString PDFXref::stringValue() const { return resolved() ? resolved()->stringValue() : QString(); }

PDFDictionary* PDFXref::dictionary() { return resolved() ? resolved()->dictionary() : nullptr; }

PDFArray* PDFXref::array() { return resolved() ? resolved()->array() : nullptr; }

int PDFXref::appendToData(QByteArray& data, int after) const
{
    if (!isDelimiterOrSpace(after))
        data += ' ';
    data += QByteArray::number(m_number) + ' ' + QByteArray::number(m_generation) + " R";
    return 'R';
}
