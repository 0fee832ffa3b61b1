#include "PDFLZWDecoder.h"

#include <algorithm>
#include <cstring>

PDFLZWDecoder::PDFLZWDecoder(const QByteArray& input, int codeSize, uint32_t bitMask, int earlyChange, Consumer consumer,
                             qsizetype outputChunkSize)
    : m_input(input), m_codeSize(std::clamp(codeSize, 2, 8)), m_bitMask(bitMask), m_earlyChange(earlyChange ? 1 : 0),
      m_consumer(std::move(consumer)), m_output(std::max<qsizetype>(outputChunkSize, 1), Qt::Uninitialized)
{
    for (int code = 0; code < kTableSize; ++code) {
        m_prefix[code] = -1;
        m_suffix[code] = uchar(code & 0xFF);
    }
}

int PDFLZWDecoder::readCode(int width)
{
    while (m_bitCount < width) {
        // Past the end of the input the decoder reads zero bytes.
        const uchar byte = m_inputOffset < m_input.size() ? uchar(m_input[m_inputOffset]) : 0;
        ++m_inputOffset;
        m_bitBuffer = (m_bitBuffer << 8) | byte;
        m_bitCount += 8;
    }
    m_bitCount -= width;
    return int((m_bitBuffer >> m_bitCount) & ((1u << width) - 1));
}

int PDFLZWDecoder::unroll(int code)
{
    // Fill from the back: the chain runs from the last byte to the first.
    int at = kTableSize + 1;
    for (int c = code; c >= 0; c = m_prefix[c]) {
        if (at == 0)
            return 0; // longer than any table can make: the entries loop
        m_unrolled[--at] = char(m_suffix[c] & m_bitMask);
    }
    const int length = kTableSize + 1 - at;
    std::memmove(m_unrolled, m_unrolled + at, size_t(length));
    return length;
}

bool PDFLZWDecoder::write(const char* bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        if (m_outputLength == m_output.size()) {
            if (!m_consumer(QByteArrayView(m_output.constData(), m_outputLength)))
                return false;
            m_outputLength = 0;
        }
        m_output[m_outputLength++] = bytes[i];
    }
    return true;
}

void PDFLZWDecoder::process()
{
    const int clearCode = 1 << m_codeSize;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    for (int code = clearCode; code < kTableSize; ++code)
        m_prefix[code] = -1;
    int width = m_codeSize + 1;
    int next = firstFree;
    int previous = -1;
    for (;;) {
        const int code = readCode(width);
        if (code == endCode)
            break;
        if (code == clearCode) {
            width = m_codeSize + 1;
            next = firstFree;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            // Right after a clear code (or at a start without one) the code is a literal.
            const char byte = char(uint32_t(code) & m_bitMask);
            if (!write(&byte, 1))
                return;
            previous = code;
            continue;
        }
        int length;
        if (code < next) {
            length = unroll(code);
        } else {
            length = unroll(previous);
            if (length == 0 || length == kTableSize + 1)
                return;
            m_unrolled[length] = m_unrolled[0];
            ++length;
        }
        if (length == 0)
            return;
        if (!write(m_unrolled, length))
            return;
        if (next < kTableSize) {
            m_prefix[next] = int16_t(previous);
            m_suffix[next] = uchar(m_unrolled[0]);
            ++next;
            if (next >= (1 << width) - m_earlyChange && width < kMaxWidth)
                ++width;
        } else if (m_inputOffset > m_input.size()) {
            return; // a full table fed only by the zero bits past the end: the data was cut short
        }
        previous = code;
    }
    if (m_outputLength > 0)
        m_consumer(QByteArrayView(m_output.constData(), m_outputLength));
}
