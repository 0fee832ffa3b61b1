#include "PDFStorage.h"

#include "PDFArray.h"
#include "PDFCrossReferenceTable.h"
#include "PDFDictionary.h"
#include "PDFPage.h"
#include "PDFException.h"
#include "PDFParser.h"

#include <QSet>

namespace PDFStorageDetail {

// "startxref" stands in the last bytes of a file, before "%%EOF" and any trailing junk.
constexpr qsizetype kStartXrefSearch = 4096;

} // namespace PDFStorageDetail

PDFStorage::PDFStorage(const QByteArray& data) : m_table(std::make_shared<PDFCrossReferenceTable>(data))
{
    m_table->setSelf(m_table);
}

PDFStorage::~PDFStorage() = default;

const QByteArray& PDFStorage::data() const { return m_table->data(); }

bool PDFStorage::fail(const QString& message)
{
    m_error = message;
    m_valid = false;
    m_pages.clear();
    return false;
}

Ref<PDFObject> PDFStorage::objectForNumber(uint32_t number) const { return m_table->readObject(number); }

bool PDFStorage::processData()
{
    try {
        return readData();
    } catch (const PDFException& exception) {
        m_failure = exception.error();
        return fail(QStringLiteral("The PDF is damaged: %1: %2").arg(exception.name(), exception.reason()));
    }
}

bool PDFStorage::readData()
{
    const QByteArray& bytes = data();
    const qsizetype marker = bytes.lastIndexOf("startxref");
    if (marker < 0 || marker < bytes.size() - PDFStorageDetail::kStartXrefSearch)
        return fail(QStringLiteral("The PDF has no startxref."));
    PDFParser parser(bytes, uint32_t(marker + qsizetype(sizeof("startxref")) - 1));
    const std::optional<qint64> start = parser.readUnsigned();
    if (!start || *start >= bytes.size())
        return fail(QStringLiteral("The PDF's startxref points outside the file."));
    m_startXref = *start;
    QSet<qint64> visited;
    qint64 offset = *start;
    for (int section = 0; offset >= 0; ++section) {
        if (section >= kMaxSections || visited.contains(offset))
            return fail(QStringLiteral("The PDF's cross-reference sections loop or are too many."));
        visited.insert(offset);
        Ref<PDFDictionary> trailer;
        if (!readSection(offset, *m_table, trailer))
            return false;
        if (!m_trailer)
            m_trailer = trailer;
        PDFObject* previous = trailer->objectForKey(QStringLiteral("Prev"));
        offset = previous && previous->objectType() == PDFObject::NumberKind ? qint64(previous->intValue()) : -1;
        if (offset >= bytes.size())
            return fail(QStringLiteral("A cross-reference section of the PDF points outside the file."));
    }
    PDFObject* size = m_trailer->objectForKey(QStringLiteral("Size"));
    if (!size || size->objectType() != PDFObject::NumberKind || size->intValue() <= 0 || size->intValue() > kMaxObjects)
        return fail(QStringLiteral("The PDF's trailer has no valid /Size."));
    m_size = uint32_t(size->intValue());
    PDFDictionary* root = m_trailer->resolvedObjectForKey(QStringLiteral("Root"))
                              ? m_trailer->resolvedObjectForKey(QStringLiteral("Root"))->dictionary()
                              : nullptr;
    PDFObject* pages = root ? root->objectForKey(QStringLiteral("Pages")) : nullptr;
    if (!pages)
        return fail(QStringLiteral("The PDF has no page tree."));
    QList<uint32_t> visitedNodes;
    if (!collectPages(pages, makeRef<PDFDictionary>(), 0, visitedNodes))
        return false;
    m_valid = true;
    return true;
}

bool PDFStorage::readSection(qint64 offset, PDFCrossReferenceTable& table, Ref<PDFDictionary>& trailer)
{
    if (offset > qint64(UINT32_MAX))
        return fail(QStringLiteral("A cross-reference section of the PDF points outside the file."));
    PDFParser parser(data(), uint32_t(offset), m_table);
    if (parser.readKeyword() != "xref")
        return fail(QStringLiteral("The PDF's cross-reference section is not a table."));
    QSet<uint32_t> seenHere;
    for (;;) {
        const uint32_t before = parser.scanOffset();
        const std::optional<qint64> first = parser.readUnsigned();
        if (!first) {
            parser.setScanOffset(before);
            break;
        }
        const std::optional<qint64> count = parser.readUnsigned();
        if (!count || *first + *count > kMaxObjects)
            return fail(QStringLiteral("A cross-reference subsection of the PDF is malformed."));
        for (qint64 entry = 0; entry < *count; ++entry) {
            const std::optional<qint64> where = parser.readUnsigned();
            const std::optional<qint64> generation = parser.readUnsigned();
            const QByteArray kind = parser.readKeyword();
            if (!where || !generation || (kind != "n" && kind != "f"))
                return fail(QStringLiteral("A cross-reference entry of the PDF is malformed."));
            const auto number = uint32_t(*first + entry);
            // Newer sections are read first and win; a free entry hides older offsets too.
            if (!table.hasEntry(number) && !seenHere.contains(number))
                table.addEntry(number, kind == "n" ? *where : -1);
            seenHere.insert(number);
        }
    }
    if (parser.readKeyword() != "trailer")
        return fail(QStringLiteral("The PDF's cross-reference section has no trailer."));
    PDFArray& stack = parser.parseUpToString("startxref");
    const Ref<PDFObject> dictionary = stack.count() > 0 ? stack.objectAtIndex(0) : Ref<PDFObject>();
    if (!dictionary || dictionary->objectType() != PDFObject::DictionaryKind)
        return fail(QStringLiteral("The PDF's trailer is not a dictionary."));
    trailer = Ref<PDFDictionary>(dictionary->dictionary());
    return true;
}

bool PDFStorage::collectPages(PDFObject* node, const Ref<PDFDictionary>& inherited, int depth, QList<uint32_t>& visited)
{
    if (depth > kMaxPageTreeDepth)
        return fail(QStringLiteral("The PDF's page tree is too deep."));
    const uint32_t number = node->objectNumber();
    if (number != PDFObject::kDirectObjectNumber) {
        if (visited.contains(number))
            return fail(QStringLiteral("The PDF's page tree loops."));
        visited.append(number);
    }
    PDFObject* real = node->realObject();
    PDFDictionary* dictionary = real ? real->dictionary() : nullptr;
    if (!dictionary)
        return fail(QStringLiteral("A node of the PDF's page tree cannot be read."));
    PDFObject* kids = dictionary->resolvedObjectForKey(QStringLiteral("Kids"));
    if (!kids) {
        if (m_pages.size() >= kMaxPages)
            return fail(QStringLiteral("The PDF has too many pages."));
        m_pages.append(makeRef<PDFPage>(Ref<PDFDictionary>(dictionary), number, inherited));
        return true;
    }
    PDFArray* list = kids->array();
    if (!list)
        return fail(QStringLiteral("The PDF's page tree has a malformed /Kids."));
    PDFDictionary::Entries handedDown = inherited->entries();
    for (auto entry = dictionary->entries().cbegin(); entry != dictionary->entries().cend(); ++entry)
        if (entry.key() != QLatin1String("Kids") && entry.key() != QLatin1String("Type") &&
            entry.key() != QLatin1String("Count") && entry.key() != QLatin1String("Parent"))
            handedDown.insert(entry.key(), entry.value());
    const Ref<PDFDictionary> next = makeRef<PDFDictionary>(handedDown);
    for (const Ref<PDFObject>& kid : list->objects())
        if (!collectPages(kid.get(), next, depth + 1, visited))
            return false;
    return true;
}
