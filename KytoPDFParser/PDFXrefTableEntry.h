#pragma once
// One entry of a classic cross-reference table: where an object lies (or, free, the next free
// number), its generation, the file's decryptor and the object once it has been read.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"
#include "PDFEncryptionManager.h"
#include "PDFObject.h"

#include <QString>

#include <cstdint>

// Bytes from one entry to the next: ten digits of offset, a space, five digits of generation, a
// space, "n" or "f" and a two-byte line end.
extern int32_t PDFXrefTableEntrySize;

class PDFXrefTableEntry : public KFObject {
public:
    static constexpr int kEntryBytes = 18; // bytes read of an entry, up to its kind

    // Reads the entry at buffer, which holds at least kEntryBytes bytes. The digits are not
    // checked: each byte counts as its value less '0', in unsigned 32-bit arithmetic.
    explicit PDFXrefTableEntry(const char* buffer);
    PDFXrefTableEntry(uint32_t offset, uint32_t generation, bool free) : m_free(free), m_offset(offset), m_generation(generation) {}
    ~PDFXrefTableEntry() override;

    bool isFree() const { return m_free; }
    uint32_t offset() const { return m_offset; }
    uint32_t nextFree() const { return m_offset; }
    uint32_t generationNumber() const { return m_generation; }
    void setDecryptor(PDFEncryptionHandler* decryptor);
    PDFEncryptionHandler* decryptor() const { return m_decryptor.get(); }
    void setRealObject(const Ref<PDFObject>& object);
    PDFObject* realObject() const { return m_object.get(); }
    // "Xref: offset generation f|n".
    QString description() const;

private:
    bool m_free;
    uint32_t m_offset;
    uint32_t m_generation;
    Ref<PDFEncryptionHandler> m_decryptor;
    Ref<PDFObject> m_object;
};
