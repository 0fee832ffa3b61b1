/*
 * Decodes one fixed-width cross-reference entry from raw bytes and keeps the decryptor and object
 * later attached to it.
 */
#include "PDFXrefTableEntry.h"

#include "PDFEncryptionManager.h"
#include "PDFObject.h"

int32_t PDFXrefTableEntrySize = 20;

namespace PDFXrefTableEntryDetail {

uint32_t digits(const char* bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10u + uint32_t(uchar(bytes[i])) - uint32_t('0');
    return value;
}

} // namespace PDFXrefTableEntryDetail

// In "0000000017 00000 n" the offset is bytes 0 to 9, the generation bytes 11 to 15 and the kind
// byte 17; a kind other than 'f' counts as in use.
PDFXrefTableEntry::PDFXrefTableEntry(const char* buffer)
    : m_free(buffer[17] == 'f'), m_offset(PDFXrefTableEntryDetail::digits(buffer, 10)),
      m_generation(PDFXrefTableEntryDetail::digits(buffer + 11, 5))
{
}

PDFXrefTableEntry::~PDFXrefTableEntry() = default;

void PDFXrefTableEntry::setDecryptor(PDFEncryptionHandler* decryptor) { m_decryptor = Ref<PDFEncryptionHandler>(decryptor); }

void PDFXrefTableEntry::setRealObject(const Ref<PDFObject>& object) { m_object = object; }

QString PDFXrefTableEntry::description() const
{
    return QStringLiteral("Xref: %1 %2 %3").arg(m_offset).arg(m_generation).arg(m_free ? QLatin1Char('f') : QLatin1Char('n'));
}
