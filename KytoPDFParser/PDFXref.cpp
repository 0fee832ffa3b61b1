/*
 * Forwards value queries to the object that a number and generation name in the file's
 * cross-reference table. The forwarding methods go through resolved(), which locks the weakly held
 * table on each call, and they answer zero, null or an empty value when nothing resolves. Writing
 * is different: it puts out the reference itself and does not look up the target.
 */
#include "PDFXref.h"

#include "PDFArray.h"
#include "PDFCrossReferenceTable.h"

PDFXref::PDFXref(uint32_t number, uint32_t generation, std::shared_ptr<const PDFCrossReferenceTable> table)
    : m_number(number), m_generation(generation), m_table(std::move(table))
{
}

Ref<PDFXref> PDFXref::createFromStack(PDFArray& stack, std::shared_ptr<const PDFCrossReferenceTable> table)
{
    // The generation was pushed last, so it comes off first: "12 0 R" pops 0, then 12.
    const auto generation = uint32_t(stack.popInt());
    const auto number = uint32_t(stack.popInt());
    return makeRef<PDFXref>(number, generation, std::move(table));
}

PDFObject* PDFXref::resolved() const
{
    // The lock ends with this call, so the pointer returned is borrowed and does not keep the
    // table alive.
    const std::shared_ptr<const PDFCrossReferenceTable> table = m_table.lock();
    PDFObject* object = table ? table->resolve(m_number, m_generation) : nullptr;
    return object && object->objectType() != ReferenceKind ? object : nullptr;
}

PDFObject* PDFXref::realObject() { return resolved(); }

int32_t PDFXref::intValue() const { return resolved() ? resolved()->intValue() : 0; }

float PDFXref::floatValue() const { return resolved() ? resolved()->floatValue() : 0; }

QString PDFXref::stringValue() const { return resolved() ? resolved()->stringValue() : QString(); }

PDFDictionary* PDFXref::dictionary() { return resolved() ? resolved()->dictionary() : nullptr; }

PDFArray* PDFXref::array() { return resolved() ? resolved()->array() : nullptr; }

PDFObject* PDFXref::objectForKey(const QString& key) const { return resolved() ? resolved()->objectForKey(key) : nullptr; }

Ref<PDFObject> PDFXref::objectAtIndex(uint32_t index) { return resolved() ? resolved()->objectAtIndex(index) : Ref<PDFObject>(); }

QByteArray PDFXref::data() { return resolved() ? resolved()->data() : QByteArray(); }

QByteArray PDFXref::unpackedData() { return resolved() ? resolved()->unpackedData() : QByteArray(); }

QVariantMap PDFXref::debugDictionary() const
{
    QVariantMap dictionary = PDFObject::debugDictionary();
    dictionary.insert(QStringLiteral("objectNumber"), m_number);
    dictionary.insert(QStringLiteral("generationNumber"), m_generation);
    return dictionary;
}

int PDFXref::appendToData(QByteArray& data, int after) const
{
    // Without a separator the number would run into the token before it: "/Length" and "12 0 R"
    // would read as the name "/Length12".
    if (after != ' ' && after != '\n')
        data += ' ';
    data += QByteArray::number(m_number) + ' ' + QByteArray::number(m_generation) + " R";
    return 'R';
}
