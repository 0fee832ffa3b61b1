#pragma once
// A PDF stream to write: its dictionary and its bytes as they go into the file (already
// filtered as the dictionary's /Filter says). The /Length entry is written from the bytes.
#include "PDFObject.h"

class PDFDictionary;

class PDFStream final : public PDFObject {
public:
    PDFStream(const Ref<PDFDictionary>& dictionary, const QByteArray& bytes);
    ~PDFStream() override;

    int32_t objectType() const override { return StreamKind; }
    PDFDictionary* dictionary() override;
    const QByteArray& bytes() const { return m_bytes; }
    int appendToData(QByteArray& data, int after) const override;

private:
    Ref<PDFDictionary> m_dictionary;
    QByteArray m_bytes;
};
