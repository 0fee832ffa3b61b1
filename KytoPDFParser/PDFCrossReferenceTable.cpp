/*
 * Keeps the entries of a file by object number and reads an object when it is first asked for.
 * placeEntry fills the list; resolve then parses at the entry's offset and stores the result in
 * the entry, so later calls return the same object. m_reading tracks reads in progress, because
 * parsing one object can call resolve for another.
 */
#include "PDFCrossReferenceTable.h"

#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFEncryptionManager.h"
#include "PDFException.h"
#include "PDFParser.h"
#include "PDFXrefTableEntry.h"

#include <QDebug>

namespace PDFCrossReferenceTableDetail {

// Objects read while reading another (a stream's Length) nest at most this deep.
constexpr int kMaxReadDepth = 16;

} // namespace PDFCrossReferenceTableDetail

PDFCrossReferenceTable::PDFCrossReferenceTable(const QByteArray& data) : m_data(data)
{
    m_entries.reserve(256);
}

PDFCrossReferenceTable::~PDFCrossReferenceTable() = default;

PDFXrefTableEntry* PDFCrossReferenceTable::entry(uint32_t number) const
{
    return number < count() ? m_entries[number].get() : nullptr;
}

bool PDFCrossReferenceTable::placeEntry(uint32_t number, const Ref<PDFXrefTableEntry>& entry)
{
    // With 3 entries and number 5, the list grows to 5 with empty slots 3 and 4, and the entry is
    // then appended as 5.
    if (number > count())
        m_entries.resize(number);
    if (number == count()) {
        m_entries.append(entry);
        return true;
    }
    if (m_entries[number])
        return false;
    m_entries[number] = entry;
    return true;
}

PDFObject* PDFCrossReferenceTable::resolve(uint32_t number, uint32_t generation) const
{
    PDFXrefTableEntry* found = entry(number);
    // A missing or free number gives the PDF null constant, while an object that cannot be read
    // gives a null pointer.
    if (!found || found->isFree())
        return PDFConstant::null();
    if (PDFObject* object = found->realObject())
        return object;
    // Only a warning: the object is still read, whatever generation the reference names.
    if (found->generationNumber() != generation)
        qWarning().noquote() << QStringLiteral("Warning, using out of date object #%1").arg(number);
    if (found->offset() >= uint32_t(m_data.size()) || m_reading.contains(number) ||
        m_reading.size() >= PDFCrossReferenceTableDetail::kMaxReadDepth)
        return nullptr;
    m_reading.insert(number);
    Ref<PDFObject> object;
    try {
        Ref<PDFParser> parser = makeRef<PDFParser>(m_data, found->offset(), m_self.lock());
        if (PDFEncryptionHandler* decryptor = found->decryptor())
            parser->setDecryptor(decryptor->handlerForObject(number, generation).get());
        // The stack then holds number, generation, the obj keyword and the object, which is why
        // the object is taken from index 3.
        PDFArray& stack = parser->parseUpToString("endobj");
        if (stack.intAtIndex(0) != int32_t(number))
            qWarning().noquote() << QStringLiteral("Warning, object #%1 reports being #%2").arg(number).arg(stack.intAtIndex(0));
        if (stack.intAtIndex(1) != int32_t(generation))
            qWarning().noquote() << QStringLiteral("Warning, object #%1 reports generation #%2, not #%3")
                                        .arg(number)
                                        .arg(stack.intAtIndex(1))
                                        .arg(generation);
        object = stack.objectAtIndex(3);
    } catch (const PDFException& exception) {
        qWarning().noquote() << QStringLiteral("Object %1 of the PDF cannot be read: %2: %3").arg(number).arg(exception.name(), exception.reason());
    }
    // Reached after a caught PDFException too, so a failed object can be tried again by a later
    // call.
    m_reading.remove(number);
    // A reading that read this object again on the way (through a Length of its own) keeps the
    // first result.
    if (object && !found->realObject())
        found->setRealObject(object);
    return found->realObject();
}
