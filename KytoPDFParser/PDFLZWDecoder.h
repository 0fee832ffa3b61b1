#pragma once
// LZW decoding as PDF streams use it: codes most significant bit first, 9 to 12 bits wide, a
// clear code and an end-of-data code after the literals, and the width growing one code early
// unless EarlyChange is 0. Output goes to the consumer in whole chunks.
#include "KytoFoundation/KFObject.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class PDFLZWDecoder : public KFObject {
public:
    // Receives each filled chunk; answers false to stop decoding.
    using Consumer = std::function<bool(QByteArrayView chunk)>;

    PDFLZWDecoder(const QByteArray& input, int codeSize, uint32_t bitMask, int earlyChange, Consumer consumer,
                  qsizetype outputChunkSize);

    // Decodes the whole input. The chunk still being filled is handed over only when the data
    // ends with its end-of-data code; a stream cut short (read on with zero bits until its table
    // is full) or a corrupt table stops without it.
    void process();
    QString description() const { return QStringLiteral("PDFLZWDecoder"); }

private:
    static constexpr int kTableSize = 4096;
    static constexpr int kMaxWidth = 12;

    int readCode(int width);
    // Unrolls code into m_unrolled; the string's length, or 0 when the table is corrupt.
    int unroll(int code);
    bool write(const char* bytes, int length);

    QByteArray m_input;
    qsizetype m_inputOffset = 0;
    uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    int m_codeSize;
    uint32_t m_bitMask;
    int m_earlyChange;
    Consumer m_consumer;
    QByteArray m_output;
    qsizetype m_outputLength = 0;
    bool m_stopped = false;
    int16_t m_prefix[kTableSize];
    uchar m_suffix[kTableSize];
    char m_unrolled[kTableSize + 1];
};
