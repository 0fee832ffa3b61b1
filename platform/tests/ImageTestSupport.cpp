/*
 * Builds small pictures and PNG, TIFF and GIF files in memory for tests, and swaps the graphics
 * settings for private ones while a test runs. PNG output goes through appendChunk, which frames
 * and checksums each chunk. The TIFF writers work out their offsets first, then write header,
 * directory and pixels in that order. Declared sizes come from the arguments, so a file can
 * promise more pixels than it holds. The builders keep no state between calls, whereas
 * ScopedGraphicsDefaults redirects shared settings until it is destroyed.
 */
#include "ImageTestSupport.h"

#include "Foundation/UserDefaults.h"
#include "Graphics/GraphicsDefaults.h"

#include <QBuffer>
#include <QDataStream>
#include <algorithm>

namespace ImageTestSupport {

QImage quadrantImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    // Halves and quarters round down: at 8 × 6, red covers columns 0 to 3 of rows 0 to 2 and blue
    // covers row 5 alone. With fewer than four rows there is no blue.
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    for (int y = h - h / 4; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    // Channels are compared one by one and the limit is inclusive: at tolerance 8, 255 matches 247
    // but not 246.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

static quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        // The cast keeps a byte above 0x7f from being sign-extended into the upper bits of the
        // register.
        crc ^= quint8(c);
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

static void appendChunk(QByteArray& png, const QByteArray& type, const QByteArray& body)
{
    // QDataStream is big-endian by default, as PNG requires for lengths and checksums.
    QDataStream out(&png, QIODevice::Append);
    out << quint32(body.size());
    out.writeRawData(type.constData(), 4);
    out.writeRawData(body.constData(), int(body.size()));
    // The checksum covers type and body but not the length.
    out << crc32(type + body);
}

QByteArray pngWithHeader(quint32 w, quint32 h, bool withData)
{
    QByteArray png("\x89PNG\r\n\x1a\n");
    QByteArray ihdr;
    QDataStream header(&ihdr, QIODevice::WriteOnly);
    header << w << h << quint8(8) << quint8(0) << quint8(0) << quint8(0) << quint8(0); // 8-bit grey
    appendChunk(png, "IHDR", ihdr);
    if (withData)
        appendChunk(png, "IDAT", QByteArray::fromHex("789c63000000010001")); // one zero byte, deflated
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray greyTIFF(quint32 w, quint32 h, int dataBytes)
{
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint16 entries = 9;
    // Header 8, entry count 2, nine entries of 12 and the next-directory offset 4 put the pixels
    // at byte 122. Adding an entry below means raising the count too.
    const quint32 dataOffset = 8 + 2 + entries * 12 + 4;
    out.writeRawData("II", 2);
    out << quint16(42) << quint32(8) << entries;
    const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        out << tag << type << quint32(1);
        // In little-endian order a short fills the first two bytes of the four-byte value field,
        // and the rest is padding.
        if (type == 3)
            out << quint16(value) << quint16(0);
        else
            out << value;
    };
    entry(256, 4, w);
    entry(257, 4, h);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, dataOffset);
    entry(277, 3, 1);
    entry(278, 4, h);
    // The strip length follows the declared size, not dataBytes, so a small dataBytes gives a file
    // that ends too early.
    entry(279, 4, w * h);
    out << quint32(0);
    tiff.append(QByteArray(dataBytes, char(0x80)));
    return tiff;
}

QByteArray sampleTIFF(quint32 w, quint32 h, int samples, int photometric, int extraSample,
                      const QByteArray& pixels, quint32 tileSide)
{
    // Pixel data, cut into tiles (padded with zeros at the right and bottom edges) when asked.
    QList<QByteArray> chunks;
    if (tileSide == 0) {
        chunks.append(pixels);
    } else {
        for (quint32 ty = 0; ty < h; ty += tileSide)
            for (quint32 tx = 0; tx < w; tx += tileSide) {
                // Edge tiles keep their full size: for 20 × 10 pixels and side 16 there are two
                // tiles, and the second has 4 real columns and 12 of zeros.
                QByteArray tile(qsizetype(tileSide) * tileSide * samples, '\0');
                for (quint32 y = ty; y < std::min(h, ty + tileSide); ++y)
                    for (quint32 x = tx; x < std::min(w, tx + tileSide); ++x)
                        for (int s = 0; s < samples; ++s)
                            tile[((y - ty) * tileSide + (x - tx)) * samples + s] = pixels[(y * w + x) * samples + s];
                chunks.append(tile);
            }
    }
    struct Entry {
        quint16 tag;
        quint16 type; // 3 short, 4 long
        QList<quint32> values;
    };
    QList<quint32> offsets, counts;
    QList<Entry> entries = {
        {256, 4, {w}},
        {257, 4, {h}},
        {258, 3, QList<quint32>(samples, 8)},
        {259, 3, {1}},
        {262, 3, {quint32(photometric)}},
        {277, 3, {quint32(samples)}},
    };
    // The count is needed before the later entries exist, because every offset depends on it; it
    // must match what is appended below.
    const quint16 entryCount = quint16(entries.size() + (extraSample ? 1 : 0) + (tileSide ? 4 : 3));
    // Layout: header, directory, out-of-line values, pixel chunks.
    const quint32 directoryEnd = 8 + 2 + entryCount * 12 + 4;
    QByteArray values;
    // Reserves room for all offsets, counts and sample depths, plus 16 spare bytes. One strip of 3
    // samples without an extra sample has 9 entries, so the directory ends at 122 and pixels start
    // at 122 + 8 + 6 + 16 = 152.
    quint32 dataStart = directoryEnd + 4 * quint32(chunks.size()) * 2 + 2 * quint32(samples) + 16;
    for (const QByteArray& chunk : chunks) {
        offsets.append(dataStart);
        counts.append(quint32(chunk.size()));
        dataStart += quint32(chunk.size());
    }
    if (tileSide) {
        entries += {{322, 4, {tileSide}}, {323, 4, {tileSide}}, {324, 4, offsets}, {325, 4, counts}};
    } else {
        entries += {{273, 4, offsets}, {278, 4, {h}}, {279, 4, counts}};
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    }
    if (extraSample)
        entries.append({338, 3, {quint32(extraSample)}});
    // TIFF requires directory entries in ascending tag order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("II", 2);
    out << quint16(42) << quint32(8) << entryCount;
    QByteArray outOfLine;
    QDataStream extra(&outOfLine, QIODevice::WriteOnly);
    extra.setByteOrder(QDataStream::LittleEndian);
    for (const Entry& e : entries) {
        out << e.tag << e.type << quint32(e.values.size());
        const int size = e.type == 3 ? 2 : 4;
        const auto write = [&](QDataStream& stream) {
            for (quint32 v : e.values) {
                if (size == 2)
                    stream << quint16(v);
                else
                    stream << v;
            }
        };
        // Up to four bytes of values sit in the entry itself, padded at the end; three sample
        // depths need 6 bytes and go out of line.
        if (e.values.size() * size <= 4) {
            write(out);
            for (int pad = int(e.values.size()) * size; pad < 4; ++pad)
                out << quint8(0);
        } else {
            // The offset is taken before the values are written, while outOfLine still ends where
            // they will begin.
            out << quint32(directoryEnd + outOfLine.size());
            write(extra);
        }
    }
    out << quint32(0);
    tiff += outOfLine;
    // Fills the unused reserve so that the first chunk lands on its recorded offset; without
    // chunks the padding is empty.
    tiff.append(QByteArray(qsizetype(offsets.value(0, quint32(tiff.size()))) - tiff.size(), '\0'));
    for (const QByteArray& chunk : chunks)
        tiff += chunk;
    return tiff;
}

QByteArray tinyGIF()
{
    QByteArray gif("GIF89a");
    gif += QByteArray::fromHex("0400" "0200" "80" "00" "00"); // 4 × 2, global table of 2 colours
    gif += QByteArray::fromHex("000000" "ffffff");
    gif += QByteArray::fromHex("2c" "00000000" "0400" "0200" "00"); // image descriptor
    gif += char(2);                                                 // minimum code size
    // Codes of 3 bits: a clear code (4) before every pixel keeps the code size fixed; 5 ends.
    const int pixels[] = {0, 0, 0, 0, 1, 1, 1, 1};
    QList<int> codes;
    for (int p : pixels)
        codes << 4 << p;
    codes << 5;
    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    for (int code : codes) {
        // Codes are packed from the low bit up. The 17 codes take 51 bits: six full bytes and a
        // seventh holding the last 3 bits.
        bits |= quint32(code) << count;
        count += 3;
        while (count >= 8) {
            packed += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        packed += char(bits & 0xff);
    gif += char(packed.size());
    gif += packed;
    gif += char(0);  // block terminator
    gif += char(0x3b);
    return gif;
}

} // namespace ImageTestSupport

namespace ImageTestSupport {

// Members are built in declaration order, so m_folder exists before its path is used, and it is
// removed only after m_defaults is gone.
ScopedGraphicsDefaults::ScopedGraphicsDefaults()
    : m_defaults(std::make_unique<UserDefaults>(QStringLiteral("GraphicsTest"), m_folder.path()))
{
    GraphicsDefaults::followUserDefaults(*m_defaults);
}

ScopedGraphicsDefaults::~ScopedGraphicsDefaults()
{
    // Runs before the members are destroyed, so the settings move off m_defaults while it still
    // exists. It returns to the standard defaults, not to those of an enclosing instance.
    GraphicsDefaults::followUserDefaults(UserDefaults::standardUserDefaults());
}

void ScopedGraphicsDefaults::set(const QString& key, const QVariant& value)
{
    m_defaults->setObject(value, key);
}

} // namespace ImageTestSupport
