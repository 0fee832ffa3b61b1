/*
 * Collects replaced, deleted and new objects by number and writes them as one section to append to
 * a base file. The constructor learns from the base file which numbers are free and which is the
 * largest; setObject() then makes every record and keeps the free list and that largest number in
 * step. Both updateSection() and updatedData() write through appendUpdateSection() and differ only
 * in the base their offsets count from. Writing leaves the records as they are, so it can be
 * repeated.
 */
#include "PDFUpdate.h"

#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFNumber.h"
#include "PDFStorage.h"
#include "PDFStream.h"
#include "PDFUpdateXref.h"
#include "PDFXrefTableEntry.h"

#include <algorithm>
#include <vector>

namespace PDFUpdateDetail {

// Room reserved for what an update writes besides its streams' bytes: each object's number,
// dictionary and cross-reference entry, and the trailer. An update that needs more grows.
constexpr qsizetype kObjectBytes = 256;
constexpr qsizetype kTrailerBytes = 512;

// One cross-reference line, 20 bytes: "%010u %05u n \n".
void appendEntry(QByteArray& out, quint64 offset, uint32_t generation, char kind)
{
    // Offset 1234 at generation 0 becomes "0000001234 00000 n \n". The padding widens short
    // numbers but does not cut long ones.
    out += QByteArray::number(offset).rightJustified(10, '0');
    out += ' ';
    out += QByteArray::number(generation).rightJustified(5, '0');
    out += ' ';
    out += kind;
    out += " \n";
}

} // namespace PDFUpdateDetail

using namespace PDFUpdateDetail;

PDFUpdate::PDFUpdate(const Ref<PDFStorage>& storage) : m_storage(storage)
{
    if (!m_storage || !m_storage->isValid())
        return;
    // Numbers past the table have no entry to be free; a trailer without a usable Size, or one
    // far past the table, takes the table's end instead, so the scan below stays within it.
    const uint32_t tableSize = m_storage->size();
    PDFObject* sizeObject = m_storage->trailerDictionary()->resolvedObjectForKey(QStringLiteral("Size"));
    const int32_t size = sizeObject ? sizeObject->intValue() : 0;
    const uint32_t bound = std::max<uint32_t>(tableSize, uint32_t(m_storage->data().size()));
    // With a table of 10 entries, a Size of 12 is accepted and makes 11 the largest number, while
    // the scan still stops at 9. A missing, zero or negative Size falls back to 10.
    const uint32_t usable = size > 0 && uint32_t(size) <= bound ? uint32_t(size) : tableSize;
    m_largestAllocatedNumber = usable > 0 ? usable - 1 : 0;
    const uint32_t scanned = std::min(m_largestAllocatedNumber, tableSize > 0 ? tableSize - 1 : 0);
    // The scan starts at 1 because object 0 heads the free list in a PDF and must not be
    // allocated.
    for (uint32_t number = 1; number <= scanned; ++number)
        if (PDFXrefTableEntry* entry = m_storage->xrefEntryForObject(number); entry && entry->isFree())
            m_freelist.insert(number);
}

PDFUpdate::~PDFUpdate() = default;

void PDFUpdate::setObject(const Ref<PDFObject>& object, uint32_t number)
{
    if (number == PDFObject::kDirectObjectNumber)
        return;
    uint32_t generation = 0;
    // A number already recorded keeps its recorded generation; only the first record for it looks
    // at the base file. Deleting object 7, in use at generation 0, records 1, and an object stored
    // under 7 afterwards is written with generation 1.
    if (const auto recorded = m_updates.constFind(number); recorded != m_updates.cend()) {
        generation = recorded->generation;
    } else if (PDFXrefTableEntry* entry = m_storage ? m_storage->xrefEntryForObject(number) : nullptr) {
        generation = entry->generationNumber();
        if (!object && !entry->isFree())
            generation += 1;
    }
    m_updates.insert(number, Record{generation, object});
    // A stored number must leave the free list, or the next allocation would hand it out again and
    // overwrite the record.
    if (object)
        m_freelist.erase(number);
    else if (number != 0)
        m_freelist.insert(number);
    m_largestAllocatedNumber = std::max(m_largestAllocatedNumber, number);
}

Ref<PDFUpdateXref> PDFUpdate::referenceToNewIndirectObject(const Ref<PDFObject>& object)
{
    uint32_t number = 0;
    // The set is ordered, so its first element is the lowest free number. setObject() below takes
    // it out of the list.
    if (!m_freelist.empty()) {
        number = *m_freelist.begin();
    } else {
        // kDirectObjectNumber marks objects without a number, so allocation stops just below it
        // and returns a null reference.
        if (m_largestAllocatedNumber >= PDFObject::kDirectObjectNumber - 1)
            return {};
        number = m_largestAllocatedNumber + 1;
    }
    // A null record would mean a deletion, so a missing object is stored as the null constant.
    setObject(object ? object : Ref<PDFObject>(PDFConstant::null()), number);
    return makeRef<PDFUpdateXref>(this, number, currentGenerationOfNumber(number));
}

// The pointer is borrowed from the record: replacing the record or calling invalidate() may free
// the object.
PDFObject* PDFUpdate::updatedObjectForNumber(uint32_t number) const
{
    const auto recorded = m_updates.constFind(number);
    return recorded != m_updates.cend() ? recorded->object.get() : nullptr;
}

uint32_t PDFUpdate::currentGenerationOfNumber(uint32_t number) const
{
    if (const auto recorded = m_updates.constFind(number); recorded != m_updates.cend())
        return recorded->generation;
    if (PDFXrefTableEntry* entry = m_storage ? m_storage->xrefEntryForObject(number) : nullptr)
        return entry->generationNumber();
    return 0;
}

// The largest number is kept, so with the free list empty, allocation goes on past the numbers
// already handed out.
void PDFUpdate::invalidate()
{
    m_updates.clear();
    m_freelist.clear();
}

// Needs a storage. With 5 at offset 900, 3 at 1200 and 20 absent from the base file, the order is
// 5, 3, 20.
bool PDFUpdate::sortByObjectLocation(uint32_t a, uint32_t b) const
{
    PDFXrefTableEntry* first = m_storage->xrefEntryForObject(a);
    PDFXrefTableEntry* second = m_storage->xrefEntryForObject(b);
    if (first && second)
        return first->offset() < second->offset();
    if (first || second)
        return first != nullptr;
    return a < b;
}

QByteArray PDFUpdate::updateSection() const
{
    if (!m_storage || !m_storage->isValid() || m_updates.isEmpty())
        return {};
    QByteArray out;
    out.reserve(estimatedSectionSize());
    appendUpdateSection(out, m_storage->data().size());
    return out;
}

QByteArray PDFUpdate::updatedData() const { return m_storage ? updatedData(m_storage->data()) : QByteArray(); }

QByteArray PDFUpdate::updatedData(const QByteArray& file) const
{
    if (!m_storage || !m_storage->isValid() || m_updates.isEmpty() || !file.endsWith(m_storage->data()))
        return file;
    QByteArray out;
    out.reserve(file.size() + estimatedSectionSize());
    // For a 1100-byte file whose last 1000 bytes are the storage's data, base is -100, so a
    // position of 1100 in out is written as offset 1000. The endsWith() check above ensures the
    // difference is not negative.
    out += file;
    // Offsets count from the header, which stands this far into out.
    appendUpdateSection(out, -qint64(file.size() - m_storage->data().size()));
    return out;
}

qsizetype PDFUpdate::estimatedSectionSize() const
{
    qsizetype bytes = kTrailerBytes;
    for (const Record& record : m_updates) {
        bytes += kObjectBytes;
        if (const auto* stream = dynamic_cast<const PDFStream*>(record.object.get()))
            bytes += stream->streamDataLength();
    }
    return bytes;
}

void PDFUpdate::appendUpdateSection(QByteArray& out, qint64 base) const
{
    const auto offsetNow = [&] { return quint64(base + out.size()); };
    // A file whose last line has no end would run into the first object's line.
    if (!m_storage->data().endsWith('\n') && !m_storage->data().endsWith('\r'))
        out += '\n';
    std::vector<uint32_t> order;
    order.reserve(size_t(m_updates.size()));
    for (auto record = m_updates.cbegin(); record != m_updates.cend(); ++record)
        order.push_back(record.key());
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return sortByObjectLocation(a, b); });
    QMap<uint32_t, quint64> offsets;
    for (const uint32_t number : order) {
        const Record& record = m_updates[number];
        // A deleted number gets no object body, only a free entry in the table below.
        if (!record.object)
            continue;
        offsets.insert(number, offsetNow());
        out += QByteArray::number(number) + ' ' + QByteArray::number(record.generation) + " obj\n";
        record.object->appendToData(out, '\n');
        out += "\nendobj\n";
    }
    const quint64 xref = offsetNow();
    out += "xref\n";
    // lastKey() needs a map that is not empty, which both callers check first.
    m_largestAllocatedNumber = std::max(m_largestAllocatedNumber, m_updates.lastKey());
    // Each run of consecutive numbers becomes a subsection: records 3, 4, 5 and 9 give the headers
    // "3 3" and "9 1". The inner loop moves run to the end of its subsection, so this loop has no
    // step of its own.
    for (auto run = m_updates.cbegin(); run != m_updates.cend();) {
        auto end = run;
        // 64 bits keep the count from wrapping after the largest 32-bit key.
        uint64_t next = run.key();
        while (end != m_updates.cend() && end.key() == next) {
            ++end;
            ++next;
        }
        out += QByteArray::number(run.key()) + ' ' + QByteArray::number(next - run.key()) + '\n';
        for (; run != end; ++run) {
            if (run->object)
                appendEntry(out, offsets.value(run.key()), run->generation, 'n');
            else
                appendEntry(out, 0, run->generation, 'f');
        }
    }
    // The new trailer starts from the base trailer's entries, so keys such as Root carry over, and
    // only Size and Prev are replaced. Prev leads readers to the older section for objects this
    // update does not touch.
    Ref<PDFDictionary> trailer = makeRef<PDFDictionary>(m_storage->trailerDictionary()->entries());
    trailer->setObject(QStringLiteral("Size"), makeRef<PDFNumber>(int32_t(std::min<uint64_t>(uint64_t(m_largestAllocatedNumber) + 1, INT32_MAX))));
    trailer->setObject(QStringLiteral("Prev"), makeRef<PDFNumber>(int32_t(m_storage->startXref())));
    out += "trailer\n";
    trailer->appendToData(out, '\n');
    out += "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}
