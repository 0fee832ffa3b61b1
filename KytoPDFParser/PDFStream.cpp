/*
 * Turns PDF stream objects into bytes and back. Reading takes the dictionary off the parse stack,
 * cuts out Length bytes and insists on the closing keyword; the filter names and their parameters
 * are then copied from the dictionary into two lists kept in step. Decoding is lazy: a request for
 * unpacked data first decrypts, then undoes filters from the front of the lists until none is left
 * or one cannot be undone. The held bytes are replaced as this goes on, so the bytes and the
 * remaining filters must change together.
 */
#include "PDFStream.h"

#include "PDFArray.h"
#include "PDFDictionary.h"
#include "PDFException.h"
#include "PDFFlateDecode.h"
#include "PDFLZWDecoder.h"
#include "PDFName.h"
#include "PDFNumber.h"
#include "PDFObjectDecryptor.h"
#include "PDFString.h"

#include <QDebug>

#include <unistd.h>

namespace PDFStreamDetail {

// Takes at most one carriage return and then at most one line feed, so CR, LF, CR LF and no line
// end at all are accepted; a second line feed stays as data.
void skipLineEnd(const QByteArray& data, uint32_t& offset)
{
    if (offset < uint32_t(data.size()) && data[offset] == '\r')
        ++offset;
    if (offset < uint32_t(data.size()) && data[offset] == '\n')
        ++offset;
}

qsizetype pageSize()
{
    // Asked of the system once, on the first call; 4096 stands in when sysconf reports no positive
    // size.
    static const qsizetype size = qsizetype(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    return size;
}

} // namespace PDFStreamDetail

using namespace PDFStreamDetail;

PDFStream::PDFStream(const Ref<PDFDictionary>& dictionary, const QByteArray& bytes)
    : m_dictionary(dictionary ? dictionary : makeRef<PDFDictionary>()), m_data(bytes)
{
    // Overwrites any Length in the dictionary passed in, which is shared and not copied, so the
    // caller sees the change too.
    m_dictionary->setObject(QStringLiteral("Length"), makeRef<PDFNumber>(int32_t(m_data.size())));
    setUpFilters();
}

// The flag only selects this overload, which leaves the dictionary's Length as the file gave it.
PDFStream::PDFStream(const Ref<PDFDictionary>& dictionary, const QByteArray& bytes, bool fromFile)
    : m_dictionary(dictionary ? dictionary : makeRef<PDFDictionary>()), m_data(bytes)
{
    Q_UNUSED(fromFile);
    setUpFilters();
}

PDFStream::~PDFStream() = default;

Ref<PDFStream> PDFStream::createWithData(const QByteArray& data, uint32_t& offset, PDFArray& stack)
{
    // The reference is held in a local because the raw dictionary pointer below is used until the
    // new stream takes its own reference.
    const Ref<PDFObject> popped = stack.pop();
    PDFDictionary* dictionary = popped ? popped->dictionary() : nullptr;
    if (!dictionary)
        PDFException::raise(PDFCorruptException, QStringLiteral("Stream without a dictionary"));
    skipLineEnd(data, offset);
    PDFObject* lengthObject = dictionary->objectForKey(QStringLiteral("Length"));
    const qint64 length = lengthObject ? lengthObject->intValue() : 0;
    // Compared in 64 bits with the bytes left, before the cut and the 32-bit advance: with 100
    // bytes of data and offset 90, a length of 10 passes and 11 raises. A missing Length counts as
    // 0.
    if (length < 0 || length > qint64(data.size()) - qint64(offset))
        PDFException::raise(PDFCorruptException, QStringLiteral("Stream length %1 reaches past the end of the data").arg(length));
    const QByteArray bytes = data.mid(offset, length);
    offset += uint32_t(length);
    skipLineEnd(data, offset);
    // Finding the keyword exactly here confirms that Length was right; no search for it is made.
    const QString keyword = PDFName::readText(data.constData(), offset, uint32_t(data.size()));
    if (keyword != QLatin1String("endstream"))
        PDFException::raise(PDFCorruptException, QStringLiteral("Stream end corrupted, found %1 instead of 'endstream'").arg(keyword));
    return Ref<PDFStream>(new PDFStream(Ref<PDFDictionary>(dictionary), bytes, true));
}

void PDFStream::setUpFilters()
{
    m_filters.clear();
    m_parameters.clear();
    PDFObject* filter = m_dictionary->resolvedObjectForKey(QStringLiteral("Filter"));
    PDFObject* parameters = m_dictionary->resolvedObjectForKey(QStringLiteral("DecodeParms"));
    if (!filter)
        return;
    // A single name takes the whole DecodeParms object as its parameters, while an array of names
    // is paired with an array of parameters by index.
    if (filter->objectType() == NameKind) {
        m_filters.append(filter->stringValue());
        m_parameters.append(Ref<PDFObject>(parameters));
    } else if (PDFArray* list = filter->array()) {
        PDFArray* parameterList = parameters ? parameters->array() : nullptr;
        for (uint32_t i = 0; i < list->count(); ++i) {
            // An empty slot still gets an entry in both lists, or the later filters would be
            // paired with the wrong parameters.
            const Ref<PDFObject> name = list->objectAtIndex(i);
            m_filters.append(name ? name->stringValue() : QString());
            // A list shorter than the filters leaves the rest without parameters.
            m_parameters.append(parameterList && i < parameterList->count() ? parameterList->objectAtIndex(i) : Ref<PDFObject>());
        }
    }
    m_packed = !m_filters.isEmpty();
}

PDFDictionary* PDFStream::dictionary() { return m_dictionary.get(); }

PDFObject* PDFStream::objectForKey(const QString& key) const { return m_dictionary->objectForKey(key); }

QByteArray PDFStream::data()
{
    if (m_decryptor) {
        // The decryptor is moved out before it is used, so the bytes are decrypted on the first
        // call and later calls answer them unchanged.
        const Ref<PDFObjectDecryptor> decryptor = std::move(m_decryptor);
        decryptor->decryptMutableData(m_data);
    }
    return m_data;
}

void PDFStream::setDecryptor(PDFObjectDecryptor* decryptor) { m_decryptor = Ref<PDFObjectDecryptor>(decryptor); }

std::optional<QByteArray> PDFStream::retainedUnpackedData(const QByteArray& bytes, const QString& filter, PDFDictionary* parameters)
{
    // The text readers count in 32 bits, so the end is capped to what their offsets can hold.
    const auto end = uint32_t(std::min<qsizetype>(bytes.size(), UINT32_MAX));
    if (filter == QLatin1String("FlateDecode") || filter == QLatin1String("Fl"))
        return PDFFlateDecode(bytes, kMaxDecodedLength);
    if (filter == QLatin1String("ASCIIHexDecode") || filter == QLatin1String("AHx")) {
        uint32_t offset = 0;
        return PDFString::readHex(bytes.constData(), offset, end);
    }
    if (filter == QLatin1String("ASCII85Decode") || filter == QLatin1String("A85")) {
        uint32_t offset = 0;
        return PDFString::read85(bytes.constData(), offset, end);
    }
    if (filter == QLatin1String("LZWDecode") || filter == QLatin1String("LZW")) {
        PDFObject* early = parameters ? parameters->resolvedObjectForKey(QStringLiteral("EarlyChange")) : nullptr;
        // EarlyChange counts only when it resolves to a number; otherwise it is 1.
        const int earlyChange = early && early->objectType() == NumberKind ? early->intValue() : 1;
        QByteArray out;
        bool tooLong = false;
        // Checks the total before appending, so the output never grows past the limit; the false
        // answer tells the decoder to stop, and the flag later tells this case from a normal end.
        PDFLZWDecoder decoder(bytes, 8, 255, earlyChange, [&out, &tooLong](QByteArrayView chunk) {
            tooLong = out.size() + chunk.size() > kMaxDecodedLength;
            if (!tooLong)
                out.append(chunk);
            return !tooLong;
        }, pageSize());
        decoder.process();
        if (tooLong) {
            qWarning().noquote() << QStringLiteral("LZW data decodes past %1 bytes; not decoded").arg(kMaxDecodedLength);
            return std::nullopt;
        }
        return out;
    }
    return std::nullopt;
}

bool PDFStream::unpack()
{
    // Starts from data() so that decryption comes before the first filter is undone.
    QByteArray bytes = data();
    while (!m_filters.isEmpty()) {
        PDFObject* parameter = m_parameters.first().get();
        std::optional<QByteArray> decoded;
        try {
            decoded = retainedUnpackedData(bytes, m_filters.first(), parameter ? parameter->dictionary() : nullptr);
        } catch (const PDFException& exception) {
            // Garbled text data stops decoding like any filter that cannot be undone.
            qWarning().noquote() << QStringLiteral("%1: %2").arg(exception.name(), exception.reason());
        }
        if (!decoded)
            break;
        bytes = std::move(*decoded);
        // A filter leaves the lists only after it was undone, so on a stop the lists name just
        // those still applied to the bytes.
        m_filters.removeFirst();
        m_parameters.removeFirst();
    }
    // Partial progress is kept: with ASCII85Decode then DCTDecode, the first is undone, the bytes
    // held are the JPEG data, DCTDecode remains and the answer is false.
    m_data = bytes;
    m_packed = !m_filters.isEmpty();
    return !m_packed;
}

QByteArray PDFStream::unpackedData()
{
    if (m_packed && !unpack()) {
        // A failed unpack leaves at least one filter, so the first one exists and is the one that
        // stopped decoding.
        qWarning().noquote() << QStringLiteral("Error: Skipping stream with unknown decompression type - %1").arg(m_filters.first());
        return {};
    }
    return data();
}

QString PDFStream::description() const
{
    QByteArray dictionary;
    m_dictionary->appendToData(dictionary, '\n');
    return QStringLiteral("Stream [dict: %1\ndata: %2]").arg(QString::fromLatin1(dictionary), QString::fromLatin1(m_data.toHex()));
}

int PDFStream::appendToData(QByteArray& data, int after) const
{
    m_dictionary->appendToData(data, after);
    data += "\nstream\n";
    data += m_data;
    data += "\nendstream";
    // Answers the last character written, the m of "endstream", from which the next object's
    // writer can tell whether it needs a separator.
    return 'm';
}
