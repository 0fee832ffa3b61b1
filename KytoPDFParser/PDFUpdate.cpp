#include "PDFUpdate.h"

#include "PDFDictionary.h"
#include "PDFNumber.h"
#include "PDFStorage.h"
#include "PDFStream.h"
#include "PDFXref.h"

namespace PDFUpdateDetail {

// One cross-reference entry: ten digits of offset, five of generation, "n", two end bytes.
// Room reserved for what an update writes besides its streams' bytes: each object's number,
// dictionary and cross-reference entry, and the trailer. An update that needs more grows.
constexpr qsizetype kObjectBytes = 256;
constexpr qsizetype kTrailerBytes = 512;

QByteArray entryFor(qint64 offset) { return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n"; }

} // namespace PDFUpdateDetail

PDFUpdate::PDFUpdate(const Ref<PDFStorage>& storage) : m_storage(storage), m_nextNumber(storage ? storage->size() : 0) {}

PDFUpdate::~PDFUpdate() = default;

void PDFUpdate::setObject(const Ref<PDFObject>& object, uint32_t number)
{
    if (object && number != PDFObject::kDirectObjectNumber)
        m_objects.insert(number, object);
}

Ref<PDFXref> PDFUpdate::referenceToNewIndirectObject(const Ref<PDFObject>& object)
{
    const uint32_t number = m_nextNumber++;
    m_objects.insert(number, object);
    return makeRef<PDFXref>(number, object);
}

void PDFUpdate::invalidate()
{
    m_objects.clear();
    m_storage = {};
}

QByteArray PDFUpdate::updateSection() const
{
    if (!m_storage || !m_storage->isValid() || m_objects.isEmpty())
        return {};
    QByteArray out;
    out.reserve(estimatedSectionSize());
    appendUpdateSection(out, m_storage->data().size());
    return out;
}

QByteArray PDFUpdate::updatedData() const
{
    if (!m_storage)
        return {};
    const QByteArray& data = m_storage->data();
    if (!m_storage->isValid() || m_objects.isEmpty())
        return data;
    QByteArray out;
    out.reserve(data.size() + estimatedSectionSize());
    out += data;
    appendUpdateSection(out, 0);
    return out;
}

qsizetype PDFUpdate::estimatedSectionSize() const
{
    qsizetype bytes = PDFUpdateDetail::kTrailerBytes;
    for (const Ref<PDFObject>& object : m_objects) {
        bytes += PDFUpdateDetail::kObjectBytes;
        if (const auto* stream = dynamic_cast<const PDFStream*>(object.get()))
            bytes += stream->streamDataLength();
    }
    return bytes;
}

void PDFUpdate::appendUpdateSection(QByteArray& out, qint64 base) const
{
    // The file's last line may lack its end.
    if (!m_storage->data().endsWith('\n') && !m_storage->data().endsWith('\r'))
        out += '\n';
    QMap<uint32_t, qint64> offsets;
    for (auto object = m_objects.cbegin(); object != m_objects.cend(); ++object) {
        offsets.insert(object.key(), base + out.size());
        out += QByteArray::number(object.key()) + " 0 obj\n";
        object.value()->appendToData(out, '\n');
        out += "\nendobj\n";
    }
    const qint64 xref = base + out.size();
    out += "xref\n";
    for (auto run = offsets.cbegin(); run != offsets.cend();) {
        auto end = run;
        uint32_t next = run.key();
        while (end != offsets.cend() && end.key() == next) {
            ++end;
            ++next;
        }
        out += QByteArray::number(run.key()) + ' ' + QByteArray::number(next - run.key()) + '\n';
        for (; run != end; ++run)
            out += PDFUpdateDetail::entryFor(run.value());
    }
    PDFDictionary::Entries trailer;
    const uint32_t size = std::max(m_storage->size(), offsets.lastKey() + 1);
    trailer.insert(QStringLiteral("Size"), makeRef<PDFNumber>(int32_t(size)));
    trailer.insert(QStringLiteral("Prev"), makeRef<PDFNumber>(int32_t(m_storage->startXref())));
    for (const char* key : {"Root", "Info", "ID"})
        if (PDFObject* value = m_storage->trailerDictionary()->objectForKey(QLatin1String(key)))
            trailer.insert(QLatin1String(key), Ref<PDFObject>(value));
    out += "trailer\n";
    makeRef<PDFDictionary>(trailer)->appendToData(out, '\n');
    out += "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}
