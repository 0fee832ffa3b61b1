#include "Graphics/GIFImageWriter.h"

#include <QHash>
#include <QImage>
#include <QList>

namespace GIFImageWriterDetail {

constexpr int kMaxSide = 0xFFFF;          // pixels: sides are 16-bit
constexpr int kPaletteSize = 256;
constexpr int kTransparentIndex = 255;    // kept free for transparency in both palettes
constexpr int kCubeLevels = 6;            // 6 × 6 × 6 = 216 colours of the fixed palette
constexpr int kMinCodeSize = 8;           // bits of a pixel index
constexpr int kClearCode = 1 << kMinCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kMaxCode = 4095;            // LZW codes are at most 12 bits
constexpr int kMaxSubBlock = 255;         // bytes of one data sub-block
constexpr int kHalfOpaque = 128;

void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Codes are packed least significant bit first and cut into counted sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray& out) : m_out(out) {}
    void put(int code, int bits)
    {
        m_accumulator |= uint32_t(code) << m_bitCount;
        m_bitCount += bits;
        while (m_bitCount >= 8) {
            byte(char(m_accumulator & 0xFF));
            m_accumulator >>= 8;
            m_bitCount -= 8;
        }
    }
    void finish()
    {
        if (m_bitCount > 0)
            byte(char(m_accumulator & 0xFF));
        flushBlock();
        m_out.append('\0');
    }

private:
    void byte(char value)
    {
        m_block.append(value);
        if (m_block.size() == kMaxSubBlock)
            flushBlock();
    }
    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }
    QByteArray& m_out;
    QByteArray m_block;
    uint32_t m_accumulator = 0;
    int m_bitCount = 0;
};

void compress(QByteArray& out, const QList<uint8_t>& indices)
{
    out.append(char(kMinCodeSize));
    CodeWriter writer(out);
    QHash<uint32_t, int> table;
    int codeSize = kMinCodeSize + 1;
    int nextCode = kEndCode + 1;
    // After each code the decoder widens its codes one step later than the table grows.
    const auto output = [&](int code) {
        writer.put(code, codeSize);
        if (nextCode >= (1 << codeSize) && codeSize < 12)
            ++codeSize;
    };
    output(kClearCode);
    int current = indices.isEmpty() ? -1 : indices.first();
    for (qsizetype i = 1; i < indices.size(); ++i) {
        const uint32_t key = (uint32_t(current) << 8) | indices[i];
        const auto found = table.constFind(key);
        if (found != table.cend()) {
            current = found.value();
            continue;
        }
        output(current);
        current = indices[i];
        if (nextCode >= kMaxCode) {
            output(kClearCode);
            table.clear();
            codeSize = kMinCodeSize + 1;
            nextCode = kEndCode + 1;
        } else {
            table.insert(key, nextCode++);
        }
    }
    if (current >= 0)
        output(current);
    output(kEndCode);
    writer.finish();
}

int cubeLevel(int value) { return (value * (kCubeLevels - 1) + 127) / 255; }

} // namespace GIFImageWriterDetail

QByteArray GIFImageWriter::encode(const QImage& source)
{
    using namespace GIFImageWriterDetail;
    if (source.isNull() || source.width() > kMaxSide || source.height() > kMaxSide)
        return {};
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QList<QRgb> palette;
    QHash<QRgb, int> exact;
    bool transparent = false;
    for (int y = 0; y < image.height() && exact.size() < kTransparentIndex + 1; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) < kHalfOpaque) {
                transparent = true;
                continue;
            }
            const QRgb rgb = row[x] | 0xFF000000u;
            if (!exact.contains(rgb)) {
                if (exact.size() == kTransparentIndex) {
                    exact.insert(rgb, -1); // too many: the cube is used
                    break;
                }
                exact.insert(rgb, int(palette.size()));
                palette.append(rgb);
            }
        }
    }
    const bool useCube = exact.size() > kTransparentIndex;
    if (useCube) {
        palette.clear();
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b)
                    palette.append(qRgb(r * 255 / (kCubeLevels - 1), g * 255 / (kCubeLevels - 1), b * 255 / (kCubeLevels - 1)));
    }
    QList<uint8_t> indices;
    indices.reserve(qsizetype(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) < kHalfOpaque)
                indices.append(kTransparentIndex);
            else if (useCube)
                indices.append(uint8_t((cubeLevel(qRed(pixel)) * kCubeLevels + cubeLevel(qGreen(pixel))) * kCubeLevels +
                                       cubeLevel(qBlue(pixel))));
            else
                indices.append(uint8_t(exact.value(pixel | 0xFF000000u)));
        }
    }

    QByteArray out("GIF89a");
    putWord(out, image.width());
    putWord(out, image.height());
    out.append(char(0xF7)); // global colour table of 2^(7+1) entries, 8 bits a primary
    out.append('\0');       // background colour index
    out.append('\0');       // square pixels
    for (int index = 0; index < kPaletteSize; ++index) {
        const QRgb rgb = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
        out.append(char(qRed(rgb)));
        out.append(char(qGreen(rgb)));
        out.append(char(qBlue(rgb)));
    }
    if (transparent) {
        out.append("\x21\xF9\x04\x01\x00\x00", 6); // graphic control: transparent index given
        out.append(char(kTransparentIndex));
        out.append('\0');
    }
    out.append(char(0x2C));
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, image.width());
    putWord(out, image.height());
    out.append('\0'); // no local table, not interlaced
    compress(out, indices);
    out.append(char(0x3B));
    return out;
}
