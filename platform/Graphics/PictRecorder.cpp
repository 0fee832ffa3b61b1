/*
 * Serialises drawing calls into one growing byte array that holds a version 2 picture. The
 * constructor writes the fixed front part, each drawing method asks beginOp for room and then
 * appends its operands, and finish closes the picture and patches its size. Once the limit is hit
 * or the picture is finished, beginOp refuses everything, so the recording stays a run of whole
 * opcodes. Text calls compare their style with the last one recorded, and wide images are split
 * into strips.
 */
#include "Graphics/PictRecorder.h"

#include "Graphics/PictOpcodes.h"

#include "Foundation/MacRomanEncoding.h"

#include <algorithm>

// These 40 bytes bypass beginOp and its limit. Their order is fixed: PictReader expects the
// version opcode at offset 10 and the header opcode at 14.
PictRecorder::PictRecorder(const QuickDraw::Rect& frame, QuickDraw::Fixed hRes,
                           QuickDraw::Fixed vRes)
{
    word(0); // picSize, patched by finish()
    rect(frame);
    word(PictOpcodes::Version);
    word(PictOpcodes::Version2);
    word(PictOpcodes::HeaderOp);
    word(0xFFFE); // extended version 2 header
    word(0);
    longWord(uint32_t(hRes));
    longWord(uint32_t(vRes));
    rect(frame);
    longWord(0);
}

// Can be called again: the flag keeps a second end opcode out and the same bytes are returned.
QByteArray PictRecorder::finish()
{
    if (!m_finished) {
        word(PictOpcodes::OpEndPic);
        // Larger pictures keep just the low part: 70000 bytes are stored as 70000 - 65536 = 4464,
        // or 0x1170.
        const uint16_t size = uint16_t(m_bytes.size() & 0xFFFF);
        m_bytes[0] = char(size >> 8);
        m_bytes[1] = char(size & 0xFF);
        m_finished = true;
    }
    return m_bytes;
}

QByteArray PictRecorder::fileData(const QByteArray& picture)
{
    return QByteArray(PictOpcodes::kFileHeaderBytes, '\0') + picture;
}

// Writes the opcode and returns true if the whole operation fits. On false the caller must append
// nothing. operandBytes has to include any padding, or the limit could be passed.
bool PictRecorder::beginOp(uint16_t opcode, qsizetype operandBytes)
{
    if (m_finished || m_overflow)
        return false;
    // The first 2 is the opcode, the last 2 keeps room for OpEndPic, so finish can close a full
    // recording. Overflow is permanent: a smaller operation later is refused too, which avoids
    // gaps in the middle.
    if (m_bytes.size() + 2 + operandBytes + 2 > QuickDraw::kMaxPictureBytes) {
        m_overflow = true;
        return false;
    }
    word(opcode);
    return true;
}

void PictRecorder::word(uint16_t value)
{
    m_bytes.append(char(value >> 8));
    m_bytes.append(char(value & 0xFF));
}

void PictRecorder::longWord(uint32_t value)
{
    word(uint16_t(value >> 16));
    word(uint16_t(value & 0xFFFF));
}

// Vertical first, as PictReader's Cursor reads it; negative values travel as their 16-bit pattern.
void PictRecorder::point(QuickDraw::Point p)
{
    word(uint16_t(p.v));
    word(uint16_t(p.h));
}

void PictRecorder::rect(const QuickDraw::Rect& r)
{
    word(uint16_t(r.top));
    word(uint16_t(r.left));
    word(uint16_t(r.bottom));
    word(uint16_t(r.right));
}

void PictRecorder::color(const QuickDraw::RGBColor& c)
{
    word(c.red);
    word(c.green);
    word(c.blue);
}

void PictRecorder::penSize(QuickDraw::Point size)
{
    if (beginOp(PictOpcodes::PnSize, 4))
        point(size);
}

void PictRecorder::penPattern(const QuickDraw::Pattern& pattern)
{
    if (beginOp(PictOpcodes::PnPat, 8))
        m_bytes.append(reinterpret_cast<const char*>(pattern.pat), 8);
}

void PictRecorder::penMode(int16_t mode)
{
    if (beginOp(PictOpcodes::PnMode, 2))
        word(uint16_t(mode));
}

void PictRecorder::foreColor(const QuickDraw::RGBColor& c)
{
    if (beginOp(PictOpcodes::RGBFgCol, 6))
        color(c);
}

void PictRecorder::backColor(const QuickDraw::RGBColor& c)
{
    if (beginOp(PictOpcodes::RGBBkCol, 6))
        color(c);
}

void PictRecorder::clipRect(const QuickDraw::Rect& r)
{
    if (beginOp(PictOpcodes::Clip, PictOpcodes::kRectRegionBytes)) {
        // The region size counts itself: 2 + 8 = 10.
        word(PictOpcodes::kRectRegionBytes);
        rect(r);
    }
}

// Both ends are always written, so a line does not depend on where the previous one ended.
void PictRecorder::line(QuickDraw::Point from, QuickDraw::Point to)
{
    if (beginOp(PictOpcodes::Line, 8)) {
        point(from);
        point(to);
    }
}

void PictRecorder::frameRect(const QuickDraw::Rect& r)
{
    if (beginOp(PictOpcodes::FrameRect, 8))
        rect(r);
}

void PictRecorder::paintRect(const QuickDraw::Rect& r)
{
    if (beginOp(PictOpcodes::PaintRect, 8))
        rect(r);
}

void PictRecorder::frameOval(const QuickDraw::Rect& r)
{
    if (beginOp(PictOpcodes::FrameOval, 8))
        rect(r);
}

void PictRecorder::paintOval(const QuickDraw::Rect& r)
{
    if (beginOp(PictOpcodes::PaintOval, 8))
        rect(r);
}

void PictRecorder::polygon(uint16_t opcode, const QuickDraw::Polygon& poly)
{
    // polySize counts itself, the bounding box and the points; it must fit in 16 bits.
    const qsizetype size = 2 + 8 + 4 * poly.points.size();
    // At most 8189 points fit: 10 + 4 * 8189 = 32766. A larger polygon is left out before beginOp
    // runs, so it does not mark the recording as overflowed.
    if (size > 0x7FFF || !beginOp(opcode, size))
        return;
    word(uint16_t(size));
    rect(poly.polyBBox);
    for (const QuickDraw::Point& p : poly.points)
        point(p);
}

void PictRecorder::framePoly(const QuickDraw::Polygon& poly)
{
    polygon(PictOpcodes::FramePoly, poly);
}

void PictRecorder::paintPoly(const QuickDraw::Polygon& poly)
{
    polygon(PictOpcodes::PaintPoly, poly);
}

void PictRecorder::text(QuickDraw::Point location, const QuickDraw::TextStyle& style, const QByteArray& bytes)
{
    // The buffer begins with the picture, so its parity is the picture's parity. Three characters
    // after opcode, location and count make 10 bytes and need no pad; four make 11 and get one.
    const auto pad = [this] {
        if (m_bytes.size() % 2)
            m_bytes.append('\0');
    };
    // The flag forces the font out for the first text, even when it equals the default style in
    // m_text.
    if (!m_textFontWritten || style.font != m_text.font || style.family != m_text.family) {
        // The name first, so that a reader maps the number to the family this machine meant.
        const QByteArray name = macRomanFromString(style.family).left(PictOpcodes::kMaxTextOpBytes);
        // Room is reserved for size, number, length byte, name and one pad byte, whether or not
        // the pad is needed.
        if (!name.isEmpty() && beginOp(PictOpcodes::FontName, 2 + 2 + 1 + name.size() + 1)) {
            // Unlike the polygon and region sizes, this one leaves out its own two bytes.
            word(uint16_t(2 + 1 + name.size()));
            word(uint16_t(style.font));
            m_bytes.append(char(name.size()));
            m_bytes.append(name);
            pad();
        }
        if (beginOp(PictOpcodes::TxFont, 2))
            word(uint16_t(style.font));
        m_textFontWritten = true;
    }
    // Face and size may be omitted while they match a default TextStyle, because PictReader's play
    // starts from one as well.
    if (style.face != m_text.face && beginOp(PictOpcodes::TxFace, 2)) {
        m_bytes.append(char(style.face));
        pad();
    }
    if (style.size != m_text.size && beginOp(PictOpcodes::TxSize, 2))
        word(uint16_t(style.size));
    m_text = style;
    // The count is stored in one byte, so the text is cut to what that byte can express.
    const QByteArray kept = bytes.left(PictOpcodes::kMaxTextOpBytes);
    if (!beginOp(PictOpcodes::LongText, 4 + 1 + kept.size() + 1))
        return;
    point(location);
    m_bytes.append(char(kept.size()));
    m_bytes.append(kept);
    pad();
}

void PictRecorder::directBits(const QuickDraw::Rect& destination, const QImage& pixels)
{
    // Rows are counted in 16 bits.
    if (pixels.isNull() || pixels.height() > 0x7FFF || destination.right <= destination.left || destination.bottom <= destination.top)
        return;
    const QImage rgb = pixels.convertToFormat(QImage::Format_RGB32);
    // An image 10000 columns wide becomes strips of 4095, 4095 and 1810 columns, each an opcode of
    // its own.
    for (int first = 0; first < rgb.width(); first += PictOpcodes::kMaxDirectBitsColumns)
        directBitsStrip(destination, rgb, first, std::min(PictOpcodes::kMaxDirectBitsColumns, rgb.width() - first));
}

void PictRecorder::directBitsStrip(const QuickDraw::Rect& destination, const QImage& rgb, int firstColumn, int columns)
{
    using namespace PictOpcodes;
    const int rows = rgb.height();
    const qsizetype rowBytes = qsizetype(columns) * 4;
    // The parts are all even in length and each pixel takes 4 bytes, so this opcode needs no
    // padding.
    const qsizetype headerBytes = 4 + 46 + 8 + 8 + 2; // base address, pixel map, two rectangles, mode
    if (!beginOp(DirectBitsRect, headerBytes + rowBytes * rows))
        return;
    // The strip's share of the destination, in proportion to its columns.
    const double scale = double(destination.right - destination.left) / rgb.width();
    QuickDraw::Rect target = destination;
    // Both edges use the same formula, so one strip's right edge is the next one's left and no
    // seam opens. For 8190 columns drawn from 0 to 1000, the strips meet at 4095 * 1000 / 8190 =
    // 500.
    target.left = QuickDraw::clampCoordinate(destination.left + firstColumn * scale);
    target.right = QuickDraw::clampCoordinate(destination.left + (firstColumn + columns) * scale);
    // The casts cannot wrap: directBits limits the rows to 32767 and the columns to 4095.
    const QuickDraw::Rect bounds{0, 0, int16_t(rows), int16_t(columns)};

    longWord(kDirectBaseAddress);
    // The flag shares the word with the row length: 4095 columns take 16380 bytes, 0x3FFC, stored
    // as 0xBFFC.
    word(uint16_t(kPixMapRowBytesFlag | rowBytes));
    rect(bounds);
    word(0); // pixel map version
    word(kPackNone);
    longWord(0); // packed size
    longWord(0x00480000); // 72 dots per inch, 16.16
    longWord(0x00480000);
    word(kRGBDirect);
    word(kDirectPixelBits);
    word(kDirectComponents);
    word(kDirectComponentBits);
    longWord(0); // plane bytes
    longWord(0); // colour table
    longWord(0); // reserved
    rect(bounds); // source
    rect(target);
    word(0); // copy mode
    for (int y = 0; y < rows; ++y) {
        // Each strip starts at its own column of the full image, while its bounds start at 0.
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y)) + firstColumn;
        for (int x = 0; x < columns; ++x) {
            m_bytes.append('\0');
            m_bytes.append(char(qRed(line[x])));
            m_bytes.append(char(qGreen(line[x])));
            m_bytes.append(char(qBlue(line[x])));
        }
    }
}
