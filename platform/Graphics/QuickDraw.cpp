/*
 * Keeps a QuickDraw drawing state for each thread and sends drawing calls to that thread's current
 * port: a recorder between OpenCPicture and ClosePicture, or a painter inside a PainterPortScope.
 * Pen and text settings are stored here as well, so they hold with no port set. LineTo draws, or
 * between OpenPoly and ClosePoly collects points that PaintPoly and FramePoly use later.
 * DrawPicture plays recorded bytes back through a ScalingPort into the current port. The table of
 * font family numbers is shared by all threads and guarded by a mutex.
 */
#include "Graphics/QuickDraw.h"

#include "Graphics/PictOpcodes.h"
#include "Graphics/PictReader.h"
#include "Graphics/PictRecorder.h"
#include "Graphics/QuickDrawPainterPort.h"

#include "AppKit/Font.h"
#include "Foundation/MacRomanEncoding.h"

#include <QDebug>
#include <QFontMetricsF>
#include <QHash>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace QuickDrawDetail {

// QuickDraw keeps one current port with its pen; each thread gets its own so that pictures can be
// recorded on worker threads.
struct ThreadState {
    QuickDraw::PenState pen;
    QuickDraw::RGBColor fore;
    QuickDraw::RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
    QuickDrawPort* port = nullptr;
    // The recording of the open picture, with the picture it fills and the port it interrupted.
    std::unique_ptr<PictRecorder> recorder;
    // Not owned here: the caller holds the same pointer from OpenCPicture and frees it with
    // KillPicture.
    QuickDraw::PicHandle recording = nullptr;
    QuickDrawPort* portBeforeRecording = nullptr;
    QuickDraw::PolyHandle openPoly = nullptr;
    QuickDraw::TextStyle text;
};

ThreadState& state()
{
    thread_local ThreadState s;
    return s;
}

// Fractions are dropped toward zero: 98304 is 1.5 in 16.16 and gives 1, and -98304 gives -1.
int16_t fixedToShort(QuickDraw::Fixed value)
{
    return QuickDraw::clampCoordinate(double(value) / 65536.0);
}

// Must run before p is appended, because an empty point list is what marks the first point. That
// point replaces the box instead of widening it; otherwise the default box at 0,0 would pull the
// origin into every outline. Points h 10, v 20 and then h 4, v 30 give top 20, left 4, bottom 30,
// right 10.
void growBox(QuickDraw::Polygon* poly, QuickDraw::Point p)
{
    QuickDraw::Rect& box = poly->polyBBox;
    if (poly->points.isEmpty()) {
        box = {p.v, p.h, p.v, p.h};
        return;
    }
    box.top = qMin(box.top, p.v);
    box.left = qMin(box.left, p.h);
    box.bottom = qMax(box.bottom, p.v);
    box.right = qMax(box.right, p.h);
}

// Family numbers: the ones a classic system gave its families, then numbers handed out in the
// order names are first asked for. Shared by every thread.
class FamilyNumbers {
public:
    static FamilyNumbers& shared()
    {
        static FamilyNumbers numbers;
        return numbers;
    }
    int16_t numberFor(const QString& name)
    {
        const QString key = name.toCaseFolded();
        // Held over both the lookup and the insert, so two threads asking for the same new name
        // cannot give it two numbers.
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto found = m_numbers.constFind(key); found != m_numbers.constEnd())
            return *found;
        // Stops before the increment below could overflow. 32766 is the last number handed out;
        // after that a new name gets 0, the system font, while known names still find theirs.
        if (m_nextNumber == std::numeric_limits<int16_t>::max())
            return 0;
        const int16_t number = m_nextNumber++;
        m_numbers.insert(key, number);
        m_names.insert(number, name);
        return number;
    }
    QString nameFor(int16_t number)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_names.value(number);
    }

private:
    // These names are entered whether or not the fonts are installed; GetFNum tests for that
    // before it asks for a number.
    FamilyNumbers()
    {
        const std::pair<const char*, int16_t> classic[] = {
            {"New York", 2}, {"Geneva", 3}, {"Monaco", 4}, {"Times", 20}, {"Helvetica", 21}, {"Courier", 22},
            {"Symbol", 23},
        };
        for (const auto& [name, number] : classic) {
            m_numbers.insert(QString::fromLatin1(name).toCaseFolded(), number);
            m_names.insert(number, QString::fromLatin1(name));
        }
    }
    static constexpr int16_t kFirstGivenNumber = 1024;
    std::mutex m_mutex;
    QHash<QString, int16_t> m_numbers; // by case-folded name
    QHash<int16_t, QString> m_names;
    int16_t m_nextNumber = kFirstGivenNumber;
};

// The width of Mac Roman bytes in the given text style, in points: how far DrawText moves the pen.
qreal textWidth(const QuickDraw::TextStyle& style, const QByteArray& bytes)
{
    // Font, size, bold and italic are chosen as in QuickDrawPainterPort::text. Change both
    // together, or the pen will stop somewhere other than the end of the drawn text.
    const qreal size = style.size > 0 ? style.size : kDefaultFontSize;
    const Font font = style.family.isEmpty() ? Font::systemFontOfSize(size) : Font::fontWithName(style.family, size);
    QFont qfont = font.qFont();
    qfont.setBold(style.face & QuickDraw::bold);
    qfont.setItalic(style.face & QuickDraw::italic);
    return QFontMetricsF(qfont).horizontalAdvance(stringFromMacRoman(bytes));
}

// Replays a picture with its frame mapped onto a destination rectangle (QuickDraw's picture
// scaling), forwarding to the current port.
class ScalingPort : public QuickDrawPort {
public:
    ScalingPort(QuickDrawPort& target, const QuickDraw::Rect& from, const QuickDraw::Rect& to)
        : m_target(target), m_from(from)
    {
        const double fw = from.right - from.left, fh = from.bottom - from.top;
        // A frame with no width or height keeps scale 1 on that axis, which avoids a division by
        // zero and leaves the picture merely moved. A frame from 0 to 100 mapped onto 50 to 250
        // gives a scale of 2, so h 30 lands at 50 + 30 * 2 = 110.
        m_sx = fw > 0 ? (to.right - to.left) / fw : 1.0;
        m_sy = fh > 0 ? (to.bottom - to.top) / fh : 1.0;
        m_to = to;
    }
    QuickDraw::Point map(QuickDraw::Point p) const
    {
        QuickDraw::Point q;
        q.h = QuickDraw::clampCoordinate(m_to.left + (p.h - m_from.left) * m_sx);
        q.v = QuickDraw::clampCoordinate(m_to.top + (p.v - m_from.top) * m_sy);
        return q;
    }
    QuickDraw::Rect map(const QuickDraw::Rect& r) const
    {
        // Corners are mapped one by one rather than scaling the width and height, so two
        // rectangles that share an edge still share it after truncation.
        const QuickDraw::Point a = map(QuickDraw::Point{r.top, r.left});
        const QuickDraw::Point b = map(QuickDraw::Point{r.bottom, r.right});
        return {a.v, a.h, b.v, b.h};
    }
    QuickDraw::Polygon map(const QuickDraw::Polygon& poly) const
    {
        QuickDraw::Polygon out;
        out.polyBBox = map(poly.polyBBox);
        for (const QuickDraw::Point& p : poly.points)
            out.points.append(map(p));
        return out;
    }
    // The pen size passes through unscaled: lines and frames keep their recorded thickness however
    // much the picture is enlarged or reduced.
    void penSize(QuickDraw::Point s) override { m_target.penSize(s); }
    void penPattern(const QuickDraw::Pattern& p) override { m_target.penPattern(p); }
    void penMode(int16_t m) override { m_target.penMode(m); }
    void foreColor(const QuickDraw::RGBColor& c) override { m_target.foreColor(c); }
    void backColor(const QuickDraw::RGBColor& c) override { m_target.backColor(c); }
    void clipRect(const QuickDraw::Rect& r) override { m_target.clipRect(map(r)); }
    void line(QuickDraw::Point a, QuickDraw::Point b) override { m_target.line(map(a), map(b)); }
    void frameRect(const QuickDraw::Rect& r) override { m_target.frameRect(map(r)); }
    void paintRect(const QuickDraw::Rect& r) override { m_target.paintRect(map(r)); }
    void directBits(const QuickDraw::Rect& r, const QImage& pixels) override { m_target.directBits(map(r), pixels); }
    void frameOval(const QuickDraw::Rect& r) override { m_target.frameOval(map(r)); }
    void paintOval(const QuickDraw::Rect& r) override { m_target.paintOval(map(r)); }
    void framePoly(const QuickDraw::Polygon& p) override { m_target.framePoly(map(p)); }
    void paintPoly(const QuickDraw::Polygon& p) override { m_target.paintPoly(map(p)); }
    void text(QuickDraw::Point at, const QuickDraw::TextStyle& style, const QByteArray& bytes) override
    {
        // Only the position is mapped. The style goes on as it is, so text keeps its point size in
        // a scaled picture.
        m_target.text(map(at), style, bytes);
    }

private:
    QuickDrawPort& m_target;
    QuickDraw::Rect m_from, m_to;
    double m_sx = 1, m_sy = 1;
};

} // namespace QuickDrawDetail

namespace QuickDraw {

int16_t clampCoordinate(double value)
{
    // Infinities go to the nearer end of the range. NaN fails both comparisons and becomes 0.
    if (!std::isfinite(value))
        return value > 0 ? std::numeric_limits<int16_t>::max()
                         : value < 0 ? std::numeric_limits<int16_t>::min() : 0;
    const double truncated = std::trunc(value);
    // The bounds are applied while the value is still a double, since converting an out-of-range
    // double to int16_t is undefined. 40000.7 gives 32767 and -1.9 gives -1.
    return int16_t(qBound<double>(std::numeric_limits<int16_t>::min(), truncated,
                                  std::numeric_limits<int16_t>::max()));
}

PicHandle OpenCPicture(const OpenCPicParams* params)
{
    auto& s = QuickDrawDetail::state();
    if (s.recorder) {
        qWarning("OpenCPicture: a picture is already being recorded on this thread");
        return nullptr;
    }
    // The caller owns the picture and frees it with KillPicture. Its data stays empty until
    // ClosePicture. Without params the frame is empty and the resolution is 72 in 16.16.
    auto* pic = new Picture;
    if (params) {
        pic->picFrame.top = QuickDrawDetail::fixedToShort(params->srcRect.top);
        pic->picFrame.left = QuickDrawDetail::fixedToShort(params->srcRect.left);
        pic->picFrame.bottom = QuickDrawDetail::fixedToShort(params->srcRect.bottom);
        pic->picFrame.right = QuickDrawDetail::fixedToShort(params->srcRect.right);
    }
    s.recorder = std::make_unique<PictRecorder>(pic->picFrame, params ? params->hRes : 72 << 16,
                                                params ? params->vRes : 72 << 16);
    s.recording = pic;
    s.portBeforeRecording = s.port;
    s.port = s.recorder.get();
    return pic;
}

void ClosePicture()
{
    auto& s = QuickDrawDetail::state();
    if (!s.recorder)
        return;
    // The bytes must be taken before the recorder is destroyed on the next line.
    s.recording->data = s.recorder->finish();
    s.recorder.reset();
    s.recording = nullptr;
    // Drawing returns to the port that was current when the recording began; what was drawn in
    // between went to the picture alone.
    s.port = s.portBeforeRecording;
    s.portBeforeRecording = nullptr;
}

void DrawPicture(PicHandle pic, const Rect* dstRect)
{
    auto& s = QuickDrawDetail::state();
    if (!pic || !dstRect || !s.port)
        return;
    // The target is whatever port is current, so a picture drawn while another is being recorded
    // is replayed into that recording. A failed replay is logged and not reported to the caller.
    QuickDrawDetail::ScalingPort scaling(*s.port, pic->picFrame, *dstRect);
    KMError error;
    if (!PictReader::play(pic->data, scaling, &error))
        qWarning() << "DrawPicture:" << error.displayString();
}

void KillPicture(PicHandle pic)
{
    // A picture still being recorded is closed first; otherwise a later ClosePicture would write
    // its bytes into freed memory. Only the calling thread's recording is compared, so a picture
    // has to be closed on the thread that opened it before another thread may free it.
    if (pic && pic == QuickDrawDetail::state().recording)
        ClosePicture();
    delete pic;
}

void ClipRect(const Rect* rect)
{
    auto& s = QuickDrawDetail::state();
    if (rect && s.port)
        s.port->clipRect(*rect);
}

void RGBForeColor(const RGBColor* color)
{
    auto& s = QuickDrawDetail::state();
    if (!color)
        return;
    s.fore = *color;
    if (s.port)
        s.port->foreColor(*color);
}

void RGBBackColor(const RGBColor* color)
{
    auto& s = QuickDrawDetail::state();
    if (!color)
        return;
    s.back = *color;
    if (s.port)
        s.port->backColor(*color);
}

void GetPenState(PenState* state)
{
    if (state)
        *state = QuickDrawDetail::state().pen;
}

void PenSize(int16_t width, int16_t height)
{
    auto& s = QuickDrawDetail::state();
    // Point lists v before h, so the height comes first although the parameters run width, height.
    s.pen.pnSize = Point{height, width};
    if (s.port)
        s.port->penSize(s.pen.pnSize);
}

void PenPat(const Pattern* pattern)
{
    auto& s = QuickDrawDetail::state();
    if (!pattern)
        return;
    s.pen.pnPat = *pattern;
    if (s.port)
        s.port->penPattern(*pattern);
}

void PenMode(int16_t mode)
{
    auto& s = QuickDrawDetail::state();
    s.pen.pnMode = mode;
    if (s.port)
        s.port->penMode(mode);
}

void MoveTo(int16_t h, int16_t v)
{
    QuickDrawDetail::state().pen.pnLoc = Point{v, h};
}

void LineTo(int16_t h, int16_t v)
{
    auto& s = QuickDrawDetail::state();
    const Point from = s.pen.pnLoc;
    const Point to{v, h};
    if (s.openPoly) {
        // While a polygon is open, lines add to its outline and draw nothing.
        QList<Point>& pts = s.openPoly->points;
        // The starting point is added only when the outline is empty or MoveTo has moved the pen
        // since the last line. MoveTo(0, 0), LineTo(10, 0), LineTo(10, 5) therefore stores three
        // points, not four. A MoveTo in mid-outline does not start a new contour: its point simply
        // follows the previous one.
        if (pts.isEmpty() || pts.last().h != from.h || pts.last().v != from.v) {
            QuickDrawDetail::growBox(s.openPoly, from);
            pts.append(from);
        }
        QuickDrawDetail::growBox(s.openPoly, to);
        pts.append(to);
    } else if (s.port) {
        s.port->line(from, to);
    }
    // The pen moves in every case, with a polygon open, with a port or with neither, so that the
    // next LineTo continues from here.
    s.pen.pnLoc = to;
}

void PaintRect(const Rect* rect)
{
    auto& s = QuickDrawDetail::state();
    if (rect && s.port)
        s.port->paintRect(*rect);
}

void FrameRect(const Rect* rect)
{
    auto& s = QuickDrawDetail::state();
    if (rect && s.port)
        s.port->frameRect(*rect);
}

void PaintOval(const Rect* rect)
{
    auto& s = QuickDrawDetail::state();
    if (rect && s.port)
        s.port->paintOval(*rect);
}

void FrameOval(const Rect* rect)
{
    auto& s = QuickDrawDetail::state();
    if (rect && s.port)
        s.port->frameOval(*rect);
}

PolyHandle OpenPoly()
{
    auto& s = QuickDrawDetail::state();
    // Polygons do not nest: a second call returns null and the open one goes on collecting. The
    // caller owns the result and frees it with KillPoly.
    if (s.openPoly)
        return nullptr;
    s.openPoly = new Polygon;
    return s.openPoly;
}

void ClosePoly()
{
    // Only detaches the polygon, so that LineTo draws again. No closing edge is added.
    QuickDrawDetail::state().openPoly = nullptr;
}

void PaintPoly(PolyHandle poly)
{
    auto& s = QuickDrawDetail::state();
    // Fewer than two points make no edge, so such a polygon is not sent to the port.
    if (poly && s.port && poly->points.size() > 1)
        s.port->paintPoly(*poly);
}

void FramePoly(PolyHandle poly)
{
    auto& s = QuickDrawDetail::state();
    if (poly && s.port && poly->points.size() > 1)
        s.port->framePoly(*poly);
}

void KillPoly(PolyHandle poly)
{
    auto& s = QuickDrawDetail::state();
    // Killing the open polygon also closes it; otherwise the next LineTo would append to freed
    // memory. A null poly changes nothing.
    if (poly == s.openPoly)
        s.openPoly = nullptr;
    delete poly;
}

void GetFNum(const unsigned char* name, int16_t* familyID)
{
    if (!familyID)
        return;
    *familyID = 0;
    // The result is already 0, so this and the next early return both report the system font. The
    // first byte is the length: 6 followed by the letters of Geneva names that family.
    if (!name || name[0] == 0)
        return;
    const QString family = stringFromMacRoman(QByteArray(reinterpret_cast<const char*>(name + 1), name[0]));
    // Tested before the table is asked, so a name that no font answers to does not use up a
    // number.
    if (Font::fontWithName(family, kDefaultFontSize).isSubstituted())
        return;
    *familyID = QuickDrawDetail::FamilyNumbers::shared().numberFor(family);
}

QString fontFamilyName(int16_t familyID)
{
    return familyID == 0 ? QString() : QuickDrawDetail::FamilyNumbers::shared().nameFor(familyID);
}

void TextFont(int16_t familyID)
{
    auto& text = QuickDrawDetail::state().text;
    text.font = familyID;
    // The ports choose the font by this name, not by the number. A number that was never given out
    // yields an empty name, which selects the system font.
    text.family = fontFamilyName(familyID);
}

void TextFace(uint8_t face)
{
    // The port is not told of text settings: DrawText passes the whole style along with each
    // piece.
    QuickDrawDetail::state().text.face = face;
}

void TextSize(int16_t size)
{
    QuickDrawDetail::state().text.size = size;
}

void GetTextStyle(TextStyle* style)
{
    if (style)
        *style = QuickDrawDetail::state().text;
}

void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount)
{
    auto& s = QuickDrawDetail::state();
    if (!textBuf || firstByte < 0 || byteCount <= 0)
        return;
    const QByteArray bytes(static_cast<const char*>(textBuf) + firstByte, byteCount);
    // A picture's text opcode holds at most 255 bytes: longer text goes in pieces, each where
    // the one before it ended.
    const qreal start = s.pen.pnLoc.h;
    // With a limit of 255, a text of 600 bytes goes out as pieces of 255, 255 and 90.
    for (qsizetype from = 0; from < bytes.size(); from += PictOpcodes::kMaxTextOpBytes) {
        const QByteArray piece = bytes.mid(from, PictOpcodes::kMaxTextOpBytes);
        if (s.port)
            s.port->text(s.pen.pnLoc, s.text, piece);
        // Measured from the start of the text each time, so truncation to whole points does not
        // add up. Two pieces 10.6 wide starting at 0 leave the pen at 10 and then 21; adding
        // truncated widths would end at 20. The pen moves even with no port.
        s.pen.pnLoc.h = clampCoordinate(start + QuickDrawDetail::textWidth(s.text, bytes.left(from + piece.size())));
    }
}

PainterPortScope::PainterPortScope(QPainter* painter)
{
    auto& s = QuickDrawDetail::state();
    m_previous = s.port;
    // A null painter leaves the thread without a port, so nothing is drawn until the scope ends or
    // another port is set.
    m_port = painter ? new QuickDrawPainterPort(painter) : nullptr;
    // A void pointer must go back to the exact type it was stored from before it is converted to
    // the base class.
    s.port = static_cast<QuickDrawPort*>(static_cast<QuickDrawPainterPort*>(m_port));
}

PainterPortScope::~PainterPortScope()
{
    auto& s = QuickDrawDetail::state();
    // A recording opened inside this scope may still be running. The current port is then the
    // recorder and this scope's port waits in portBeforeRecording, so it is replaced there;
    // otherwise ClosePicture would bring back a deleted port.
    if (s.port == static_cast<QuickDrawPainterPort*>(m_port))
        s.port = static_cast<QuickDrawPort*>(m_previous);
    else if (s.portBeforeRecording == static_cast<QuickDrawPainterPort*>(m_port))
        s.portBeforeRecording = static_cast<QuickDrawPort*>(m_previous);
    delete static_cast<QuickDrawPainterPort*>(m_port);
}

} // namespace QuickDraw
