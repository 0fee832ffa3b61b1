#pragma once
// A PDF stream: its dictionary and its bytes. A stream read from a file holds the bytes as they
// stand there and undoes its filters on request (Flate, LZW, ASCII85, ASCIIHex), stopping at the
// first it cannot undo, such as DCT, whose JPEG data the image code decodes. A stream made to
// be written holds bytes already filtered as its dictionary says; Length is written from them.
#include "PDFObject.h"

#include <QList>
#include <QStringList>

#include <optional>

class PDFArray;
class PDFDictionary;

class PDFStream : public PDFObject {
public:
    // Decoded output larger than this is refused: a small stream can claim gigabytes.
    static constexpr qsizetype kMaxDecodedLength = qsizetype(1) << 28;

    PDFStream(const Ref<PDFDictionary>& dictionary, const QByteArray& bytes);
    ~PDFStream() override;
    // Reads the stream whose keyword "stream" ends at offset, popping its dictionary off stack:
    // one carriage return and one line feed, Length bytes, one carriage return and one line feed,
    // "endstream". Leaves offset after "endstream". A Length past the end of the data, or
    // anything else before "endstream", raises "PDF Corrupt".
    static Ref<PDFStream> createWithData(const QByteArray& data, uint32_t& offset, PDFArray& stack);

    int32_t objectType() const override { return StreamKind; }
    PDFDictionary* dictionary() override;
    PDFObject* objectForKey(const QString& key) const override;
    // The bytes, decrypted the first time when a decryptor is set, then as far as decoded.
    QByteArray data() override;
    // The bytes with every filter undone; null (logged) when a filter cannot be.
    QByteArray unpackedData() override;
    // Undoes the filters in order as far as it can; true when none remains. Garbled ASCII85 or
    // ASCIIHex data (logged) stops it like a filter it cannot undo.
    bool unpack();
    bool isPacked() const { return m_packed; }
    void setDecryptor(PDFObjectDecryptor* decryptor) override;
    // The filters not yet undone.
    const QStringList& filterArray() const { return m_filters; }
    qsizetype streamDataLength() const { return m_data.size(); }
    QString description() const;
    int appendToData(QByteArray& data, int after) const override;

    // The bytes with one filter undone (full or short name), or none when the filter is not one
    // this library decodes or the data is corrupt. Truncated ASCII85 or ASCIIHex data raises
    // "PDF Data Garbled".
    static std::optional<QByteArray> retainedUnpackedData(const QByteArray& bytes, const QString& filter, PDFDictionary* parameters);
    static QByteArray decodeDCTDataRetainedFromData(const QByteArray& bytes) { return bytes; }

protected:
    PDFStream(const Ref<PDFDictionary>& dictionary, const QByteArray& bytes, bool fromFile);
    // Takes the filters and their parameters from the dictionary.
    void setUpFilters();

private:
    Ref<PDFDictionary> m_dictionary;
    QByteArray m_data;
    QStringList m_filters;
    // Parameters in step with the filters; an entry holds no object where a filter has none.
    QList<Ref<PDFObject>> m_parameters;
    bool m_packed = false;
    Ref<PDFObjectDecryptor> m_decryptor;
};
