/*
 * Parses a big-endian version 2 picture and replays its drawing opcodes on a QuickDrawPort. Each
 * entry point starts with locate (render through readFrame), which finds the picture with or
 * without a file header, then reads through a Cursor whose failure flag stays set once raised.
 * readFrame and readResolution look at the fixed fields at the front, while play walks the opcodes
 * and carries the pen, text style, text location and font names from one opcode to the next.
 * render maps the frame onto a target rectangle and runs play on a painter-backed port.
 */
#include "Graphics/PictReader.h"

#include "Graphics/PictOpcodes.h"
#include "Graphics/QuickDrawPainterPort.h"

#include "Foundation/MacRomanEncoding.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace PictReaderDetail {

// Big-endian reading with every access checked against the end of the data.
class Cursor {
public:
    // The cursor keeps a reference, so the array must outlive it. An offset past the end is
    // accepted here; the remaining length is then negative and the next access fails.
    Cursor(const QByteArray& data, qsizetype offset) : m_data(data), m_pos(offset) {}
    // Failure is sticky: nothing sets the flag back, so a caller can read a run of fields and
    // check once at the end. Until that check the values mean nothing, since a failed read yields
    // zeros and does not move the position.
    bool ok() const { return m_ok; }
    qsizetype position() const { return m_pos; }
    bool skip(qsizetype count)
    {
        // The count is compared with what is left instead of being added to the position, so a
        // huge count cannot overflow the sum.
        if (count < 0 || count > m_data.size() - m_pos)
            return m_ok = false;
        m_pos += count;
        // The result covers this skip alone; an earlier failure shows in ok().
        return true;
    }
    uint16_t word()
    {
        if (m_data.size() - m_pos < 2) {
            m_ok = false;
            return 0;
        }
        // The bytes are taken as unsigned, since a sign-extended low byte would overwrite the high
        // one in the OR below.
        const auto* p = reinterpret_cast<const uint8_t*>(m_data.constData()) + m_pos;
        m_pos += 2;
        return uint16_t((p[0] << 8) | p[1]);
    }
    // count bytes (0 to 255), or an empty array and failure past the end.
    QByteArray bytes(qsizetype count)
    {
        if (count < 0 || count > m_data.size() - m_pos) {
            m_ok = false;
            return {};
        }
        const QByteArray out = m_data.mid(m_pos, count);
        m_pos += count;
        return out;
    }
    int8_t signedByte()
    {
        if (m_data.size() - m_pos < 1) {
            m_ok = false;
            return 0;
        }
        // Callers that want a count cast the result: byte 0xFF comes back as -1, and uint8_t turns
        // it into 255.
        return int8_t(m_data[m_pos++]);
    }
    QuickDraw::Point point()
    {
        // The vertical coordinate comes first in the data. The int16_t casts restore negative
        // values: 0xFFFF becomes -1.
        QuickDraw::Point p;
        p.v = int16_t(word());
        p.h = int16_t(word());
        return p;
    }
    QuickDraw::Rect rect()
    {
        QuickDraw::Rect r;
        r.top = int16_t(word());
        r.left = int16_t(word());
        r.bottom = int16_t(word());
        r.right = int16_t(word());
        return r;
    }
    QuickDraw::RGBColor color()
    {
        QuickDraw::RGBColor c;
        c.red = word();
        c.green = word();
        c.blue = word();
        return c;
    }

private:
    const QByteArray& m_data;
    qsizetype m_pos;
    bool m_ok = true;
};

// The general message is translated; the reason, which tells the failures apart, is passed through
// as given.
KMError pictError(const QString& reason)
{
    return KMError(KMErrorDomain, 1,
                   QCoreApplication::translate("PictReader", "The picture could not be read."), reason);
}

// The pixels of a direct-bits opcode, the cursor just past the opcode word: 32-bit unpacked
// rows (the form pictures of ours hold); other pixel forms are refused. Every size is checked
// against the data before anything is allocated.
bool readDirectBits(Cursor& c, QuickDraw::Rect* destination, QImage* pixels, QString* problem)
{
    using namespace PictOpcodes;
    // The fields are read in their stored order without checks in between; the one check after the
    // transfer mode covers them all.
    c.skip(4); // base address
    const uint16_t rowBytesWord = c.word();
    const QuickDraw::Rect bounds = c.rect();
    c.skip(2); // version
    const uint16_t packType = c.word();
    c.skip(4 + 8); // packed size, resolutions
    const uint16_t pixelType = c.word();
    const uint16_t pixelSize = c.word();
    const uint16_t components = c.word();
    const uint16_t componentSize = c.word();
    c.skip(12); // plane bytes, colour table, reserved
    const QuickDraw::Rect source = c.rect();
    *destination = c.rect();
    c.skip(2); // transfer mode
    // Returning false with problem left empty means the data ran out. play relies on that to tell
    // truncation from an unsupported or inconsistent pixel map.
    if (!c.ok())
        return false;
    // The coordinates are widened to int before subtracting, so even -32768 to 32767 gives 65535
    // without wrapping, and reversed bounds come out negative and are refused.
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const qsizetype rowBytes = rowBytesWord & kRowBytesMask;
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxPixMapPixels) {
        *problem = QStringLiteral("A pixel map's bounds are empty or too large.");
        return false;
    }
    // Rows under 8 bytes count as unpacked whatever the pack type says; at 4 bytes a pixel that is
    // a map one pixel wide.
    const bool unpacked = packType == kPackNone || rowBytes < 8;
    if (!(rowBytesWord & kPixMapRowBytesFlag) || pixelType != kRGBDirect || pixelSize != kDirectPixelBits
        || components != kDirectComponents || componentSize != kDirectComponentBits || !unpacked) {
        *problem = QStringLiteral("Only unpacked 32-bit direct pixels are supported.");
        return false;
    }
    // Longer rows are accepted and their tail is ignored, because the loop below steps by
    // rowBytes. A width of 100 needs at least 400 bytes a row; the 14-bit row length limits the
    // width to 4095.
    if (rowBytes < qsizetype(width) * 4) {
        *problem = QStringLiteral("A pixel map's rows are shorter than its width.");
        return false;
    }
    // Reading the rows before creating the image means that a false size in the data fails here,
    // before memory is set aside for the pixels.
    const QByteArray bytes = c.bytes(rowBytes * height);
    if (!c.ok())
        return false;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(bytes.constData()) + qsizetype(y) * rowBytes;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Byte 0 of each pixel is unused; red, green and blue follow at offsets 1 to 3.
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
    }
    // Only the source part of the pixel map is drawn.
    const QRect part = QRect(source.left - bounds.left, source.top - bounds.top, source.right - source.left,
                             source.bottom - source.top)
                           .intersected(image.rect());
    *pixels = part == image.rect() ? image : image.copy(part);
    return true;
}

// Finds where the picture starts: directly, or after the 512-byte file header.
bool locate(const QByteArray& data, qsizetype* start, KMError* error)
{
    // A new cursor is made for each offset, so running out of data at one does not spoil the other
    // try. Offset 0 goes first, and data shorter than 512 bytes simply fails the second.
    for (qsizetype offset : {qsizetype(0), qsizetype(PictOpcodes::kFileHeaderBytes)}) {
        Cursor c(data, offset);
        c.skip(10); // picSize and picFrame
        // The two words are read in order by the short-circuit, and a read past the end gives 0,
        // which matches neither constant.
        if (c.word() == PictOpcodes::Version && c.word() == PictOpcodes::Version2 && c.ok()) {
            *start = offset;
            return true;
        }
    }
    return setError(error, pictError(QStringLiteral("Not a version 2 QuickDraw picture.")));
}

// The leading size word counts itself, the 8-byte bounding box and 4 bytes a point. A triangle has
// size 2 + 8 + 12 = 22, which gives (22 - 10) / 4 = 3 points.
bool readPolygon(Cursor& c, QuickDraw::Polygon* poly)
{
    const uint16_t size = c.word();
    // Without this check a size below 10 would give a negative or zero count, and a remainder
    // would leave the cursor out of step with the next opcode. A size word past the end reads as 0
    // and is refused here too.
    if (size < 10 || (size - 10) % 4 != 0)
        return false;
    poly->polyBBox = c.rect();
    const int count = (size - 10) / 4;
    poly->points.reserve(qMin(count, 0x4000));
    // The loop stops at the first point that cannot be read, so a false count costs no more than
    // the data holds.
    for (int i = 0; i < count && c.ok(); ++i)
        poly->points.append(c.point());
    return c.ok();
}

} // namespace PictReaderDetail

namespace PictReader {

// Fills frame only on success. The rectangle needs no check of its own, because locate has already
// read 14 bytes from start and the frame lies in bytes 2 to 9.
bool readFrame(const QByteArray& data, QuickDraw::Rect* frame, KMError* error)
{
    qsizetype start = 0;
    if (!PictReaderDetail::locate(data, &start, error))
        return false;
    PictReaderDetail::Cursor c(data, start + 2);
    *frame = c.rect();
    return true;
}

// Both outputs are set to 72 before anything is read, so they hold usable values even when this
// returns false.
bool readResolution(const QByteArray& data, double* horizontal, double* vertical, KMError* error)
{
    constexpr double kDefaultDpi = 72.0;
    constexpr uint16_t kExtendedVersion = 0xFFFE; // -2: the header carries the resolution
    *horizontal = kDefaultDpi;
    *vertical = kDefaultDpi;
    qsizetype start = 0;
    if (!PictReaderDetail::locate(data, &start, error))
        return false;
    // Skips picSize (2 bytes), the frame (8) and the version opcode with its operand (4).
    PictReaderDetail::Cursor c(data, start + 14);
    // Another kind of header is not an error: the defaults stand and the result is true.
    if (c.word() != PictOpcodes::HeaderOp || c.word() != kExtendedVersion)
        return true;
    c.skip(2);
    // Reads a signed 16.16 number. The high word has its own statement because the order of two
    // calls within one expression is not fixed. 0x00480000 is 4718592, and divided by 65536 that
    // is 72.
    const auto fixed = [&c] { const uint32_t high = c.word(); return double(int32_t(high << 16 | c.word())) / 65536.0; };
    const double h = fixed();
    const double v = fixed();
    // Both axes are taken or neither, so one bad value cannot leave a stored resolution paired
    // with a default.
    if (c.ok() && h > 0 && v > 0) {
        *horizontal = h;
        *vertical = v;
    }
    return true;
}

// Runs until OpEndPic, the one successful way out; bytes after it are not looked at. Cases that
// run short of data break out of the switch and leave the report to the check below it, which is
// why they test the cursor before calling the port.
bool play(const QByteArray& data, QuickDrawPort& port, KMError* error)
{
    using PictReaderDetail::pictError;
    qsizetype start = 0;
    if (!PictReaderDetail::locate(data, &start, error))
        return false;
    PictReaderDetail::Cursor c(data, start + 14); // past picSize, picFrame and the version opcode
    QuickDraw::Point pen;
    QuickDraw::TextStyle text;
    QuickDraw::Point textLocation;
    QHash<int16_t, QString> familyNames; // from the picture's own FontName opcodes
    // Bounds the work: NOP takes only two bytes, so a large file could otherwise keep the loop
    // going for very long.
    for (int count = 0; count < kMaxOpcodes; ++count) {
        // Version 2 opcodes start on even offsets from the picture's start.
        if ((c.position() - start) % 2)
            c.skip(1);
        const uint16_t op = c.word();
        if (!c.ok())
            return setError(error, pictError(QStringLiteral("The picture ends without an end opcode.")));
        switch (op) {
        case PictOpcodes::NOP:
            break;
        case PictOpcodes::OpEndPic:
            return true;
        case PictOpcodes::HeaderOp:
            // The header's operand has a fixed length: version and reserved words (4), two
            // resolutions (8), a rectangle (8) and a reserved long (4). readResolution reads the
            // resolution separately.
            c.skip(24);
            break;
        case PictOpcodes::Clip: {
            const uint16_t size = c.word();
            // The size counts its own two bytes and the 8-byte box. A smaller one would make the
            // skip below negative.
            if (size < PictOpcodes::kRectRegionBytes)
                return setError(error, pictError(QStringLiteral("A clip region is too short.")));
            const QuickDraw::Rect r = c.rect();
            // Data beyond the box describes a region that is not rectangular. It is passed over,
            // so such a clip is widened to its bounding box.
            c.skip(size - PictOpcodes::kRectRegionBytes);
            if (c.ok())
                port.clipRect(r);
            break;
        }
        case PictOpcodes::PnSize: {
            const QuickDraw::Point s = c.point();
            if (c.ok())
                port.penSize(s);
            break;
        }
        case PictOpcodes::PnMode: {
            const int16_t m = int16_t(c.word());
            if (c.ok())
                port.penMode(m);
            break;
        }
        case PictOpcodes::PnPat: {
            QuickDraw::Pattern p;
            for (uint8_t& b : p.pat)
                b = uint8_t(c.signedByte());
            if (c.ok())
                port.penPattern(p);
            break;
        }
        case PictOpcodes::RGBFgCol:
        case PictOpcodes::RGBBkCol: {
            const QuickDraw::RGBColor col = c.color();
            if (c.ok())
                op == PictOpcodes::RGBFgCol ? port.foreColor(col) : port.backColor(col);
            break;
        }
        case PictOpcodes::Line:
        case PictOpcodes::LineFrom:
        case PictOpcodes::ShortLine:
        case PictOpcodes::ShortLineFrom: {
            // The two From forms start where the last line ended; the others carry their own
            // start.
            QuickDraw::Point from = pen;
            if (op == PictOpcodes::Line || op == PictOpcodes::ShortLine)
                from = c.point();
            QuickDraw::Point to;
            if (op == PictOpcodes::Line || op == PictOpcodes::LineFrom) {
                to = c.point();
            } else {
                // Short forms store a signed displacement, horizontal first, unlike the order
                // within a point. From h 10, v 20, the bytes 5 and 0xFD (-3) lead to h 15, v 17.
                const int dh = c.signedByte();
                const int dv = c.signedByte();
                to.h = int16_t(from.h + dh);
                to.v = int16_t(from.v + dv);
            }
            if (c.ok()) {
                port.line(from, to);
                // The pen moves only after a complete line, and the next LineFrom or ShortLineFrom
                // continues from here.
                pen = to;
            }
            break;
        }
        case PictOpcodes::FrameRect:
        case PictOpcodes::PaintRect:
        case PictOpcodes::FrameOval:
        case PictOpcodes::PaintOval: {
            const QuickDraw::Rect r = c.rect();
            if (!c.ok())
                break;
            if (op == PictOpcodes::FrameRect)
                port.frameRect(r);
            else if (op == PictOpcodes::PaintRect)
                port.paintRect(r);
            else if (op == PictOpcodes::FrameOval)
                port.frameOval(r);
            else
                port.paintOval(r);
            break;
        }
        case PictOpcodes::FramePoly:
        case PictOpcodes::PaintPoly: {
            QuickDraw::Polygon poly;
            // Returns at once, so a polygon cut short is reported as malformed and not as
            // truncated.
            if (!PictReaderDetail::readPolygon(c, &poly))
                return setError(error, pictError(QStringLiteral("A polygon is malformed.")));
            op == PictOpcodes::FramePoly ? port.framePoly(poly) : port.paintPoly(poly);
            break;
        }
        case PictOpcodes::TxFont:
            text.font = int16_t(c.word());
            // A name the picture gave for this number wins over the built-in lookup. The family is
            // settled here, so a FontName read later takes effect only at the next TxFont.
            text.family = familyNames.contains(text.font) ? familyNames.value(text.font)
                                                          : QuickDraw::fontFamilyName(text.font);
            break;
        case PictOpcodes::TxFace:
            // A single byte is read; the alignment step at the top of the loop passes over its
            // padding.
            text.face = uint8_t(c.signedByte());
            break;
        case PictOpcodes::TxSize:
            text.size = int16_t(c.word());
            break;
        case PictOpcodes::FontName: {
            const uint16_t size = c.word();
            // The size counts what follows it: font number (2), length byte (1) and name. For
            // "Geneva" that is 2 + 1 + 6 = 9.
            const qsizetype end = c.position() + size;
            const int16_t number = int16_t(c.word());
            const int length = uint8_t(c.signedByte());
            const QByteArray name = c.bytes(length);
            // A name that runs past the declared size is refused; otherwise the skip below would
            // get a negative count.
            if (!c.ok() || c.position() > end)
                return setError(error, pictError(QStringLiteral("A font name is malformed.")));
            c.skip(end - c.position());
            familyNames.insert(number, stringFromMacRoman(name));
            break;
        }
        case PictOpcodes::LongText:
        case PictOpcodes::DHText:
        case PictOpcodes::DVText:
        case PictOpcodes::DHDVText: {
            if (op == PictOpcodes::LongText) {
                textLocation = c.point();
            } else {
                // The offsets are unsigned, 0 to 255, and horizontal comes first when both are
                // present. A form that lacks one must not read a byte for it, or the text's length
                // would be taken from the wrong place.
                const int dh = op == PictOpcodes::DVText ? 0 : uint8_t(c.signedByte());
                const int dv = op == PictOpcodes::DHText ? 0 : uint8_t(c.signedByte());
                // Offsets add to the start of the previous text, not to its end or to the pen. The
                // sum is formed as a double and clamped, so repeated offsets do not wrap around.
                textLocation.h = QuickDraw::clampCoordinate(double(textLocation.h) + dh);
                textLocation.v = QuickDraw::clampCoordinate(double(textLocation.v) + dv);
            }
            const int length = uint8_t(c.signedByte());
            const QByteArray bytes = c.bytes(length);
            if (c.ok())
                port.text(textLocation, text, bytes);
            break;
        }
        case PictOpcodes::DirectBitsRect: {
            QuickDraw::Rect destination;
            QImage pixels;
            QString problem;
            if (!PictReaderDetail::readDirectBits(c, &destination, &pixels, &problem)) {
                // A filled problem ends the reading with its own message.
                if (!problem.isEmpty())
                    return setError(error, pictError(problem));
                break; // truncated: reported below
            }
            if (!pixels.isNull())
                port.directBits(destination, pixels);
            break;
        }
        case PictOpcodes::ShortComment:
            c.skip(2);
            break;
        case PictOpcodes::LongComment: {
            c.skip(2);
            const uint16_t size = c.word();
            // Comments are not interpreted. An odd size needs no care here, since the next pass
            // realigns.
            c.skip(size);
            break;
        }
        default:
            // An unknown opcode's operand length is unknown too, so there is no way to find the
            // next opcode and reading cannot go on.
            return setError(error, pictError(QStringLiteral("Unsupported opcode 0x%1.")
                                                 .arg(op, 4, 16, QLatin1Char('0'))));
        }
        // Catches running out of data in the cases above that only break.
        if (!c.ok())
            return setError(error, pictError(QStringLiteral("The picture is truncated.")));
    }
    return setError(error, pictError(QStringLiteral("The picture holds too many opcodes.")));
}

// Draws through play, so a picture that fails part of the way leaves its earlier operations on the
// painter.
bool render(const QByteArray& data, QPainter& painter, const QRectF& target, KMError* error)
{
    QuickDraw::Rect frame;
    if (!readFrame(data, &frame, error))
        return false;
    const double width = frame.right - frame.left;
    const double height = frame.bottom - frame.top;
    // Also keeps the scale factors below from dividing by zero.
    if (width <= 0 || height <= 0)
        return setError(error, PictReaderDetail::pictError(QStringLiteral("The picture frame is empty.")));
    painter.save();
    // Coordinates pass through these calls in reverse: the frame's origin is subtracted, the
    // result scaled, then moved to the target. With a frame from 10 to 110 and a target at 50 that
    // is 200 wide, h 60 becomes 50, then 100, then 150.
    painter.translate(target.topLeft());
    painter.scale(target.width() / width, target.height() / height);
    painter.translate(-frame.left, -frame.top);
    QuickDrawPainterPort port(&painter);
    // The result is held so that the painter's state is restored on failure as well.
    const bool ok = play(data, port, error);
    painter.restore();
    return ok;
}

} // namespace PictReader
