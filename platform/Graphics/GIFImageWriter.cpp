#include "Graphics/GIFImageWriter.h"

#include "Graphics/ImageRowSource.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <algorithm>
#include <vector>

namespace GIFImageWriterDetail {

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

// LZW over the pixel indices as they come, row after row.
class Compressor {
public:
    explicit Compressor(QByteArray& out) : m_writer((out.append(char(kMinCodeSize)), out)) { output(kClearCode); }

    void add(const uint8_t* indices, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i) {
            if (m_current < 0) {
                m_current = indices[i];
                continue;
            }
            const uint32_t key = (uint32_t(m_current) << 8) | indices[i];
            const auto found = m_table.constFind(key);
            if (found != m_table.cend()) {
                m_current = found.value();
                continue;
            }
            output(m_current);
            m_current = indices[i];
            if (m_nextCode >= kMaxCode) {
                output(kClearCode);
                m_table.clear();
                m_codeSize = kMinCodeSize + 1;
                m_nextCode = kEndCode + 1;
            } else {
                m_table.insert(key, m_nextCode++);
            }
        }
    }

    void finish()
    {
        if (m_current >= 0)
            output(m_current);
        output(kEndCode);
        m_writer.finish();
    }

private:
    // After each code the decoder widens its codes one step later than the table grows.
    void output(int code)
    {
        m_writer.put(code, m_codeSize);
        if (m_nextCode >= (1 << m_codeSize) && m_codeSize < 12)
            ++m_codeSize;
    }

    CodeWriter m_writer;
    QHash<uint32_t, int> m_table;
    int m_codeSize = kMinCodeSize + 1;
    int m_nextCode = kEndCode + 1;
    int m_current = -1;
};

int cubeLevel(int value) { return (value * (kCubeLevels - 1) + 127) / 255; }

// The colours of the picture: its own when there are at most 255, else the fixed cube.
class Palette {
public:
    // Takes in the colours of rows (ARGB32); false once there are too many and the cube is used.
    bool scan(const QImage& rows)
    {
        for (int y = 0; y < rows.height() && !m_useCube; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
            for (int x = 0; x < rows.width(); ++x) {
                if (qAlpha(row[x]) < kHalfOpaque) {
                    m_transparent = true;
                    continue;
                }
                const QRgb rgb = row[x] | 0xFF000000u;
                if (m_exact.contains(rgb))
                    continue;
                if (m_exact.size() == kTransparentIndex) {
                    useCube();
                    break;
                }
                m_exact.insert(rgb, int(m_colours.size()));
                m_colours.append(rgb);
            }
        }
        return !m_useCube;
    }
    void useCube()
    {
        m_useCube = true;
        m_exact.clear();
        m_colours.clear();
        for (int r = 0; r < kCubeLevels; ++r)
            for (int g = 0; g < kCubeLevels; ++g)
                for (int b = 0; b < kCubeLevels; ++b)
                    m_colours.append(qRgb(r * 255 / (kCubeLevels - 1), g * 255 / (kCubeLevels - 1), b * 255 / (kCubeLevels - 1)));
    }
    bool transparent() const { return m_transparent; }
    void setTransparent() { m_transparent = true; }

    void indices(const QImage& rows, int y, uint8_t* out) const
    {
        const QRgb* row = reinterpret_cast<const QRgb*>(rows.constScanLine(y));
        for (int x = 0; x < rows.width(); ++x) {
            const QRgb pixel = row[x];
            if (qAlpha(pixel) < kHalfOpaque)
                out[x] = kTransparentIndex;
            else if (m_useCube)
                out[x] = uint8_t((cubeLevel(qRed(pixel)) * kCubeLevels + cubeLevel(qGreen(pixel))) * kCubeLevels + cubeLevel(qBlue(pixel)));
            else
                out[x] = uint8_t(m_exact.value(pixel | 0xFF000000u));
        }
    }

    // The file up to the picture's data: screen, colour table, transparency, image descriptor.
    QByteArray header(QSize size) const
    {
        QByteArray out("GIF89a");
        putWord(out, size.width());
        putWord(out, size.height());
        out.append(char(0xF7)); // global colour table of 2^(7+1) entries, 8 bits a primary
        out.append('\0');       // background colour index
        out.append('\0');       // square pixels
        for (int index = 0; index < kPaletteSize; ++index) {
            const QRgb rgb = index < m_colours.size() ? m_colours[index] : qRgb(0, 0, 0);
            out.append(char(qRed(rgb)));
            out.append(char(qGreen(rgb)));
            out.append(char(qBlue(rgb)));
        }
        if (m_transparent) {
            out.append("\x21\xF9\x04\x01\x00\x00", 6); // graphic control: transparent index given
            out.append(char(kTransparentIndex));
            out.append('\0');
        }
        out.append(char(0x2C));
        putWord(out, 0);
        putWord(out, 0);
        putWord(out, size.width());
        putWord(out, size.height());
        out.append('\0'); // no local table, not interlaced
        return out;
    }

private:
    QList<QRgb> m_colours;
    QHash<QRgb, int> m_exact;
    bool m_transparent = false;
    bool m_useCube = false;
};

// The strips of source, each as ARGB32, given to take in order; false when one could not be made.
template <typename Take>
bool eachStrip(const ImageRowSource& source, Take&& take)
{
    const int stripRows = std::max(1, source.stripRows);
    for (int first = 0; first < source.size.height(); first += stripRows) {
        const int count = std::min(stripRows, source.size.height() - first);
        const QImage strip = source.rows(first, count);
        if (strip.isNull() || strip.size() != QSize(source.size.width(), count))
            return false;
        if (!take(strip.convertToFormat(QImage::Format_ARGB32)))
            return false;
    }
    return true;
}

} // namespace GIFImageWriterDetail

QByteArray GIFImageWriter::encode(const QImage& source)
{
    constexpr int kHalfOpaqueAlpha = GIFImageWriterDetail::kHalfOpaque;
    if (source.isNull())
        return {};
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    ImageRowSource whole;
    whole.size = image.size();
    whole.opaque = true;
    for (int y = 0; y < image.height() && whole.opaque; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) < kHalfOpaqueAlpha) {
                whole.opaque = false;
                break;
            }
    }
    whole.stripRows = image.height();
    whole.rows = [&image](int, int) { return image; };
    return encode(whole);
}

QByteArray GIFImageWriter::encode(const ImageRowSource& source)
{
    using namespace GIFImageWriterDetail;
    if (source.size.isEmpty() || source.size.width() > kMaxSide || source.size.height() > kMaxSide || !source.rows)
        return {};
    // The colour table comes first in the file: the picture is looked over until it has too many
    // colours for a table of its own (soon, where anything is antialiased), or to its end.
    Palette palette;
    const bool oneStrip = source.size.height() <= std::max(1, source.stripRows);
    QImage kept; // a picture of one strip is not drawn twice
    bool scanned = true;
    const bool drawn = eachStrip(source, [&](const QImage& strip) {
        if (oneStrip)
            kept = strip;
        scanned = palette.scan(strip);
        return scanned;
    });
    if (!drawn && scanned)
        return {};
    // Whether anything is transparent is known only from every pixel: a picture not looked over
    // to its end gives the transparent index whenever it may have transparent pixels.
    if (!scanned && !source.opaque)
        palette.setTransparent();
    QByteArray out = palette.header(source.size);
    {
        Compressor compressor(out);
        std::vector<uint8_t> indices(size_t(source.size.width()));
        const auto compress = [&](const QImage& strip) {
            for (int y = 0; y < strip.height(); ++y) {
                palette.indices(strip, y, indices.data());
                compressor.add(indices.data(), qsizetype(indices.size()));
            }
            return true;
        };
        if (!kept.isNull()) {
            compress(kept);
        } else if (!eachStrip(source, compress)) {
            return {};
        }
        compressor.finish();
    }
    out.append(char(0x3B));
    return out;
}
