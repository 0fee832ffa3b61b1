/*
 * Opens a PDF held in memory. processData runs readData, which cuts bytes before the header, reads
 * the cross-reference sections and trailers starting from the end of the file, attaches decryption
 * and then makes the page list. The line and section readers share one cursor, m_scanOffset, and
 * each leaves it where the next one starts. All sections fill a single table and a single trailer,
 * through which later steps resolve objects. A PDFException raised on the way ends in processData,
 * which stores its message and returns false.
 */
#include "PDFStorage.h"

#include "PDFArray.h"
#include "PDFConstant.h"
#include "PDFCrossReferenceTable.h"
#include "PDFDictionary.h"
#include "PDFEncryptionManager.h"
#include "PDFException.h"
#include "PDFPage.h"
#include "PDFParser.h"
#include "PDFXrefTableEntry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QSet>

bool PDFStorageTimeTrace = false;

namespace PDFStorageDetail {

const QString kEncryptedFile = QStringLiteral("Encrypted File");

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Leaves through an exception, so the checks that call it need no return path of their own.
[[noreturn]] void corrupt(const QString& reason) { PDFException::raise(PDFCorruptException, reason); }

// The library's own texts for the messages a user may read.
QString localized(const char* text) { return QCoreApplication::translate("Localizable", text); }

// Two unsigned decimals separated by white space at the start of the line, each below 2^32.
bool readTwoNumbers(const QByteArray& line, uint32_t& first, uint32_t& second)
{
    // Both calls of the lambda share this position, so the second number starts where the first
    // stopped: "0 60" gives 0 and 60. "12abc 5" fails because no digit follows the 12 directly or
    // after blanks; text after the second number is not looked at.
    qsizetype at = 0;
    const auto number = [&line, &at](uint32_t& value) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const qsizetype start = at;
        quint64 result = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
            result = result * 10 + quint64(line[at] - '0');
            // Checked after each digit, so the 64-bit sum cannot wrap however many digits there
            // are.
            if (result > UINT32_MAX)
                return false;
            ++at;
        }
        value = uint32_t(result);
        return at > start;
    };
    return number(first) && number(second);
}

// A null object is no match, so a missing Type fails like a wrong one.
bool isName(PDFObject* object, const char* text) { return object && object->isEqualToString(QLatin1String(text)); }

} // namespace PDFStorageDetail

using namespace PDFStorageDetail;

PDFStorage::PDFStorage(const QByteArray& data) : m_data(data) {}

PDFStorage::~PDFStorage() = default;

uint32_t PDFStorage::size() const { return m_table ? m_table->count() : 0; }

bool PDFStorage::fail(const QString& message)
{
    m_error = message;
    m_valid = false;
    m_pages.clear();
    return false;
}

bool PDFStorage::processData()
{
    if (m_data.isEmpty())
        return fail(QStringLiteral("The PDF is empty."));
    try {
        QElapsedTimer timer;
        timer.start();
        readData();
        if (PDFStorageTimeTrace)
            qInfo().noquote() << QStringLiteral("Loading time is %1").arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 6);
    } catch (const PDFException& exception) {
        m_failure = exception.error();
        return fail(QStringLiteral("%1: %2").arg(exception.name(), exception.reason()));
    }
    m_valid = true;
    return true;
}

void PDFStorage::readData()
{
    // Offsets in a file with bytes before its header count from the header.
    if (m_data.size() > 5) {
        // At least one byte must follow the five characters: in 20 bytes of data the header may
        // start at 14 at the latest. Data of five bytes or fewer skips this test and fails in
        // readTail, being too short to hold startxref.
        const qsizetype header = m_data.indexOf("%PDF-");
        if (header < 0 || header >= m_data.size() - 5)
            corrupt(QStringLiteral("Cannot find '%PDF-x.x' header"));
        if (header > 0) {
            m_data = m_data.mid(header);
            m_headerOffset = header;
        }
    }
    // The cursor is 32 bits wide, and UINT32_MAX is what readTail makes of an offset too large, so
    // the size must stay below it.
    if (m_data.size() >= qsizetype(UINT32_MAX))
        corrupt(QStringLiteral("This file is missing crucial parts."));
    m_table = std::make_shared<PDFCrossReferenceTable>(m_data);
    m_table->setSelf(m_table);
    m_scanOffset = 0;
    QElapsedTimer timer;
    timer.start();
    readTail();
    if (PDFStorageTimeTrace)
        qInfo().noquote() << QStringLiteral("Trailer read time is %1").arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2);
    setUpEncryption();
    setUpPages();
}

// Passes over at most one line break before the line and one after it, with CR, LF and CR LF each
// counting as one. A cursor left just before a break, as after the entries of a subsection, thus
// still yields the next line's text, while two breaks in a row there give an empty line.
QByteArray PDFStorage::readLine()
{
    const auto length = uint32_t(m_data.size());
    const char* bytes = m_data.constData();
    if (m_scanOffset >= length)
        corrupt(QStringLiteral("This file is missing crucial parts."));
    if (bytes[m_scanOffset] == '\r')
        ++m_scanOffset;
    if (m_scanOffset < length && bytes[m_scanOffset] == '\n')
        ++m_scanOffset;
    if (m_scanOffset >= length)
        corrupt(QStringLiteral("This file is missing crucial parts."));
    const uint32_t start = m_scanOffset;
    // Lets readSection go back into a line that readLine has already passed.
    m_lineStart = start;
    while (m_scanOffset < length && !isLineEnd(bytes[m_scanOffset]))
        ++m_scanOffset;
    const QByteArray line = m_data.mid(start, m_scanOffset - start);
    if (m_scanOffset < length && bytes[m_scanOffset] == '\r')
        ++m_scanOffset;
    if (m_scanOffset < length && bytes[m_scanOffset] == '\n')
        ++m_scanOffset;
    return line;
}

// Steps over all breaks before the cursor, so blank lines are not returned, and leaves the cursor
// on the first character of the line it gives. For data ending in "startxref\n1234\n%%EOF\n",
// successive calls return "%%EOF", "1234" and "startxref".
QByteArray PDFStorage::readLineBackwards()
{
    const char* bytes = m_data.constData();
    while (m_scanOffset > 0 && isLineEnd(bytes[m_scanOffset - 1]))
        --m_scanOffset;
    const uint32_t end = m_scanOffset;
    while (m_scanOffset > 0 && !isLineEnd(bytes[m_scanOffset - 1]))
        --m_scanOffset;
    // The first line has no break before it, so it is never a line read backwards.
    if (m_scanOffset == 0)
        corrupt(QStringLiteral("This file has been truncated, and cannot be imaged."));
    return m_data.mid(m_scanOffset, end - m_scanOffset);
}

void PDFStorage::readTail()
{
    m_scanOffset = uint32_t(m_data.size());
    while (readLineBackwards() != "startxref") {
    }
    // The cursor is at the start of the startxref line, so this call passes over it to reach the
    // number below.
    readLine();
    const QByteArray offsetLine = readLine();
    quint64 offset = 0;
    // A number too large stays at UINT32_MAX, past the end of the data, so readLine raises instead
    // of reading from a wrapped offset.
    for (qsizetype i = 0; i < offsetLine.size() && offsetLine[i] >= '0' && offsetLine[i] <= '9'; ++i)
        offset = std::min<quint64>(offset * 10 + quint64(offsetLine[i] - '0'), UINT32_MAX);
    m_startXref = uint32_t(offset);
    QSet<uint32_t> sectionsRead;
    for (uint32_t section = uint32_t(offset);;) {
        // A Prev chain that comes back to a section already read, or runs on past any real
        // file's, ends there.
        if (sectionsRead.contains(section) || sectionsRead.size() >= kMaxSections) {
            qWarning().noquote() << QStringLiteral("The PDF's cross-reference sections loop back to offset %1; reading stops there.").arg(section);
            m_trailer->removeObject(QStringLiteral("Prev"));
            break;
        }
        sectionsRead.insert(section);
        m_scanOffset = section;
        const Ref<PDFDictionary> trailer = readSection();
        if (!m_trailer)
            m_trailer = makeRef<PDFDictionary>(trailer->entries());
        else
            mergeTrailer(*trailer);
        PDFObject* previous = m_trailer->resolvedObjectForKey(QStringLiteral("Prev"));
        if (!previous || previous->objectType() != PDFObject::NumberKind)
            break;
        // Checked while still signed, since a negative Prev would become a large offset in the
        // cast.
        if (previous->intValue() < 0 || previous->intValue() >= m_data.size())
            corrupt(QStringLiteral("This file is missing crucial parts."));
        section = uint32_t(previous->intValue());
    }
    m_trailer->removeObject(QStringLiteral("Prev"));
}

void PDFStorage::mergeTrailer(PDFDictionary& older)
{
    // The newest section's value of a key wins (its Size covers every number of the file);
    // Prev comes from the section just read, so the chain ends at the oldest.
    m_trailer->removeObject(QStringLiteral("Prev"));
    // With Root and Prev 900 in the merged trailer and Root, Info and Prev 300 in the older one,
    // the result has the newer Root, the older Info and Prev 300.
    for (auto entry = older.entries().cbegin(); entry != older.entries().cend(); ++entry)
        if (entry.key() == QLatin1String("Prev") || !m_trailer->objectForKey(entry.key()))
            m_trailer->setObject(entry.key(), entry.value());
}

Ref<PDFDictionary> PDFStorage::readSection()
{
    QByteArray line = readLine();
    // Some writers put the first subsection on the keyword's line ("xref 0 60").
    QByteArray sameLine;
    if (line.startsWith("xref ") || line.startsWith("xref\t"))
        sameLine = line.mid(5).trimmed();
    else if (line != "xref")
        corrupt(QStringLiteral("Cannot find cross-reference table."));
    for (;;) {
        // The exchange empties sameLine, so the text after the keyword ("0 60" in "xref 0 60")
        // serves as a line once and later lines come from the file.
        line = sameLine.isEmpty() ? readLine() : std::exchange(sameLine, QByteArray());
        if (line == "trailer")
            break;
        // Many writers put the dictionary on the keyword's line ("trailer <<"): it is read from
        // just after the keyword.
        if (line.startsWith("trailer") && (line.size() == 7 || line[7] == ' ' || line[7] == '\t' || line[7] == '<')) {
            m_scanOffset = m_lineStart + 7;
            break;
        }
        uint32_t first = 0;
        uint32_t count = 0;
        if (!readTwoNumbers(line, first, count))
            corrupt(QStringLiteral("Cross-reference table doesn't end correctly."));
        readSubsection(first, count);
    }
    // Parsing goes on from the cursor, which must be past the trailer keyword by now; the
    // dictionary has to be the first object on the stack.
    PDFParser parser(m_data, m_scanOffset, m_table);
    PDFArray& stack = parser.parseUpToString("startxref");
    const Ref<PDFObject> trailer = stack.count() > 0 ? stack.objectAtIndex(0) : Ref<PDFObject>();
    if (!trailer || trailer->objectType() != PDFObject::DictionaryKind)
        corrupt(QStringLiteral("Trailer dictionary not found"));
    return Ref<PDFDictionary>(trailer->dictionary());
}

void PDFStorage::readSubsection(uint32_t first, uint32_t count)
{
    const auto length = uint32_t(m_data.size());
    // Every object takes more than a byte of the file: numbers past its size name nothing, and
    // placeholders up to them would only fill memory.
    if (quint64(first) + count > length)
        corrupt(QStringLiteral("Cross-reference subsection %1 %2 names more objects than the file can hold.").arg(first).arg(count));
    const auto step = uint32_t(std::max<int32_t>(PDFXrefTableEntrySize, PDFXrefTableEntry::kEntryBytes));
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t number = first + index;
        if (length - m_scanOffset < uint32_t(PDFXrefTableEntry::kEntryBytes))
            corrupt(QStringLiteral("Cross-reference table doesn't end correctly."));
        // Sections are read from newest to oldest, so a number that already has an entry keeps the
        // one from the later update.
        if (!m_table->entry(number))
            m_table->placeEntry(number, makeRef<PDFXrefTableEntry>(m_data.constData() + m_scanOffset));
        // Some data must remain after each entry, as the trailer is still to come. This also keeps
        // the cursor below the length, so the subtraction at the top of the loop cannot wrap.
        if (length - m_scanOffset <= step)
            corrupt(QStringLiteral("Cross-reference table doesn't end correctly."));
        m_scanOffset += step;
    }
}

void PDFStorage::setUpEncryption()
{
    PDFObject* encrypt = m_trailer->resolvedObjectForKey(QStringLiteral("Encrypt"));
    if (!encrypt)
        return;
    PDFDictionary* dictionary = encrypt->dictionary();
    PDFObject* filter = dictionary ? dictionary->resolvedObjectForKey(QStringLiteral("Filter")) : nullptr;
    const QString name = filter ? filter->stringValue() : QString();
    if (name.isEmpty())
        PDFException::raise(kEncryptedFile, localized("This file been encrypted, but the encryption dictionary is corrupt."));
    const Ref<PDFEncryptionHandler> handler = PDFEncryptionManager::classForEncryptionType(name);
    // The filter name replaces %@ after translation, because the text with the placeholder is the
    // lookup key.
    if (!handler)
        PDFException::raise(kEncryptedFile,
                            localized("This file has been encrypted using the ``%@'' encryption filter. In order to read this file, you "
                                      "must obtain a bundle which provides the ability to decrypt files of this type.")
                                .replace(QLatin1String("%@"), name));
    if (!handler->initFromTrailer(*m_trailer))
        PDFException::raise(kEncryptedFile,
                            localized("The ``%@'' decryption filter was unable to decrypt this file. It is probably password-protected.")
                                .replace(QLatin1String("%@"), name));
    // Has to happen before setUpPages resolves the catalog, so that the objects read from there on
    // have a decryptor. Numbers without an entry are passed over.
    for (uint32_t number = 0; number < m_table->count(); ++number)
        if (PDFXrefTableEntry* entry = m_table->entry(number))
            entry->setDecryptor(handler.get());
}

void PDFStorage::setUpPages()
{
    PDFObject* root = m_trailer->resolvedObjectForKey(QStringLiteral("Root"));
    PDFDictionary* catalog = root ? root->dictionary() : nullptr;
    if (!catalog || !isName(catalog->resolvedObjectForKey(QStringLiteral("Type")), "Catalog"))
        corrupt(QStringLiteral("Catalog dictionary not found"));
    m_catalog = Ref<PDFDictionary>(catalog);
    PDFObject* pages = catalog->resolvedObjectForKey(QStringLiteral("Pages"));
    PDFDictionary* tree = pages ? pages->dictionary() : nullptr;
    if (!tree || !isName(tree->resolvedObjectForKey(QStringLiteral("Type")), "Pages"))
        corrupt(QStringLiteral("Pages dictionary not found"));
    m_pagesDictionary = Ref<PDFDictionary>(tree);
    PDFObject* count = tree->resolvedObjectForKey(QStringLiteral("Count"));
    if (!count || count->objectType() != PDFObject::NumberKind || count->intValue() <= 0)
        corrupt(QStringLiteral("Pages dictionary must have a positive page count"));
    const auto pageCount = uint32_t(count->intValue());
    // The count comes from the file, so it is held to a fixed limit and to one page per
    // kMinPageBytes bytes before memory is reserved for it.
    if (pageCount > kMaxPages || pageCount > uint32_t(m_data.size()) / kMinPageBytes)
        corrupt(QStringLiteral("The page count %1 is more than the file can hold.").arg(pageCount));
    m_pageCount = pageCount;
    m_pages.reserve(pageCount);
    for (uint32_t number = 1; number <= pageCount; ++number)
        m_pages.append(PDFPage::pageNumber(number, m_pagesDictionary, this));
}

PDFXrefTableEntry* PDFStorage::xrefEntryForObject(uint32_t number) const { return m_table ? m_table->entry(number) : nullptr; }

PDFPage* PDFStorage::pageFromPageObjectNumber(uint32_t number) const
{
    for (const Ref<PDFPage>& page : m_pages)
        if (page->objectNumber() == number)
            return page.get();
    return nullptr;
}

Ref<PDFObject> PDFStorage::objectForNumber(uint32_t number) const
{
    if (!m_table)
        return {};
    // A number without an entry is looked up with generation 0.
    PDFObject* object = m_table->resolve(number, xrefEntryForObject(number) ? xrefEntryForObject(number)->generationNumber() : 0);
    return Ref<PDFObject>(object);
}

// Gives running totals: item i holds the pages under kids 0 to i. A page, a node with Count 4 and
// another page give 1, 5 and 6, so the fourth page lies under the second kid. The totals are
// worked out once per node and kept under its address.
const std::vector<uint64_t>& PDFStorage::kidPageCounts(PDFDictionary* node, PDFArray& kids) const
{
    auto found = m_kidPageCounts.find(node);
    if (found != m_kidPageCounts.end())
        return *found;
    std::vector<uint64_t> sums;
    sums.reserve(kids.count());
    uint64_t total = 0;
    for (uint32_t index = 0; index < kids.count(); ++index) {
        const Ref<PDFObject> kid = kids.objectAtIndex(index);
        PDFObject* real = kid ? kid->realObject() : nullptr;
        PDFDictionary* dictionary = real ? real->dictionary() : nullptr;
        if (dictionary) {
            if (isName(dictionary->resolvedObjectForKey(QStringLiteral("Type")), "Page")) {
                total += 1;
            } else if (PDFObject* count = dictionary->resolvedObjectForKey(QStringLiteral("Count"))) {
                // A negative Count adds nothing, so the totals never fall from one kid to the
                // next.
                total += uint64_t(std::max(0, count->intValue()));
            }
        }
        // Pushed even for a kid that adds nothing, so that totals and kids share the same index.
        sums.push_back(total);
    }
    return *m_kidPageCounts.insert(node, std::move(sums));
}
