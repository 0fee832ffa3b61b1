#include "PDFStream.h"

#include "PDFDictionary.h"
#include "PDFNumber.h"

PDFStream::PDFStream(const Ref<PDFDictionary>& dictionary, const QByteArray& bytes)
    : m_dictionary(dictionary ? dictionary : makeRef<PDFDictionary>()), m_bytes(bytes)
{
    m_dictionary->setObject(QStringLiteral("Length"), makeRef<PDFNumber>(int32_t(m_bytes.size())));
}

PDFStream::~PDFStream() = default;

PDFDictionary* PDFStream::dictionary() { return m_dictionary.get(); }

int PDFStream::appendToData(QByteArray& data, int after) const
{
    m_dictionary->appendToData(data, after);
    data += "\nstream\n";
    data += m_bytes;
    data += "\nendstream";
    return 'm';
}
