#pragma once
// A small QuickDraw stand-in: the picture, pen, line, rectangle, oval and polygon calls that the
// legacy picture output uses. Drawing goes to the current port of the calling thread: a picture
// being recorded (QuickDraw picture version 2 bytes) or a QPainter. With no port, calls only keep
// the pen state.
#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class QPainter;
class QRectF;

namespace QuickDraw {

struct Point { int16_t v = 0; int16_t h = 0; };
struct Rect { int16_t top = 0; int16_t left = 0; int16_t bottom = 0; int16_t right = 0; };
struct RGBColor { uint16_t red = 0; uint16_t green = 0; uint16_t blue = 0; };
struct Pattern { uint8_t pat[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; };
using Fixed = int32_t; // 16.16

struct PenState {
    Point pnLoc;
    Point pnSize{1, 1};
    int16_t pnMode = 8; // patCopy
    Pattern pnPat;
};

// Parameters of OpenCPicture: the picture frame in 16.16 fixed point at the given resolution.
struct OpenCPicParams {
    struct { Fixed top, left, bottom, right; } srcRect{0, 0, 0, 0};
    Fixed hRes = 72 << 16;
    Fixed vRes = 72 << 16;
    int16_t version = -2;
    int16_t reserved1 = 0;
    int32_t reserved2 = 0;
};

// A recorded picture: its frame and its version-2 bytes (picSize, picFrame, opcodes; no 512-byte
// file header).
struct Picture {
    Rect picFrame;
    QByteArray data;
};
using PicHandle = Picture*;

struct Polygon {
    Rect polyBBox;
    QList<Point> points;
};
using PolyHandle = Polygon*;

// Text face bits (QuickDraw's Style).
enum : uint8_t {
    bold = 0x01,
    italic = 0x02,
    underline = 0x04,
    outline = 0x08,
    shadow = 0x10,
    condense = 0x20,
    extend = 0x40,
};

// The text settings of a port: font family number, face bits and size in points (0: the
// system's size), with the family's name, which travels with the picture because family numbers
// belong to the machine that gave them (empty for family 0, the system font).
struct TextStyle {
    int16_t font = 0;
    uint8_t face = 0;
    int16_t size = 0;
    QString family;
};

// The largest picture a recording may grow to: version-2 pictures keep their size in 16 bits only
// for compatibility; the bytes themselves may be longer, but a runaway recording must stop.
constexpr qsizetype kMaxPictureBytes = 64 * 1024 * 1024;

// Truncates to an integer and clamps to the 16-bit range a picture can hold (a coordinate beyond
// it would otherwise wrap around to the opposite side).
int16_t clampCoordinate(double value);

PicHandle OpenCPicture(const OpenCPicParams* params);
void ClosePicture();
// Replays pic into the current port, its frame mapped onto dstRect.
void DrawPicture(PicHandle pic, const Rect* dstRect);
void KillPicture(PicHandle pic);
void ClipRect(const Rect* rect);
void RGBForeColor(const RGBColor* color);
void RGBBackColor(const RGBColor* color);
void GetPenState(PenState* state);
void PenSize(int16_t width, int16_t height);
void PenPat(const Pattern* pattern);
void PenMode(int16_t mode);
void MoveTo(int16_t h, int16_t v);
void LineTo(int16_t h, int16_t v);
void PaintRect(const Rect* rect);
void FrameRect(const Rect* rect);
void PaintOval(const Rect* rect);
void FrameOval(const Rect* rect);
PolyHandle OpenPoly();
void ClosePoly();
void PaintPoly(PolyHandle poly);
void FramePoly(PolyHandle poly);
void KillPoly(PolyHandle poly);

// The family number of the font family whose length-prefixed Mac Roman name is given; 0 when no
// installed family answers to the name. One name keeps its number for the life of the process;
// the families a classic system numbered keep those numbers.
void GetFNum(const unsigned char* name, int16_t* familyID);
// The name of the family behind a number (empty for 0 and for numbers never given out).
QString fontFamilyName(int16_t familyID);
void TextFont(int16_t familyID);
void TextFace(uint8_t face);
void TextSize(int16_t size);
void GetTextStyle(TextStyle* style);
// Draws byteCount Mac Roman bytes of textBuf from firstByte with the baseline's left end at the
// pen; the pen then moves past the text.
void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount);

// Makes painter the current port of this thread until the returned scope ends (QuickDraw's
// SetPort for on-screen drawing). The painter's coordinates are QuickDraw's.
class PainterPortScope {
public:
    explicit PainterPortScope(QPainter* painter);
    ~PainterPortScope();
    PainterPortScope(const PainterPortScope&) = delete;
    PainterPortScope& operator=(const PainterPortScope&) = delete;

private:
    void* m_previous;
    void* m_port;
};

} // namespace QuickDraw
