#pragma once
// The QuickDraw picture version 2 opcodes the recorder writes and the reader understands.
#include <QtGlobal>

#include <cstdint>

namespace PictOpcodes {
constexpr uint16_t NOP = 0x0000;
constexpr uint16_t Clip = 0x0001;
constexpr uint16_t TxFont = 0x0003;
constexpr uint16_t TxFace = 0x0004;
constexpr uint16_t PnSize = 0x0007;
constexpr uint16_t PnMode = 0x0008;
constexpr uint16_t PnPat = 0x0009;
constexpr uint16_t TxSize = 0x000D;
constexpr uint16_t Version = 0x0011;
constexpr uint16_t RGBFgCol = 0x001A;
constexpr uint16_t RGBBkCol = 0x001B;
constexpr uint16_t Line = 0x0020;
constexpr uint16_t LineFrom = 0x0021;
constexpr uint16_t ShortLine = 0x0022;
constexpr uint16_t ShortLineFrom = 0x0023;
constexpr uint16_t LongText = 0x0028;
constexpr uint16_t DHText = 0x0029;
constexpr uint16_t DVText = 0x002A;
constexpr uint16_t DHDVText = 0x002B;
constexpr uint16_t FontName = 0x002C;
constexpr uint16_t FrameRect = 0x0030;
constexpr uint16_t PaintRect = 0x0031;
constexpr uint16_t FrameOval = 0x0050;
constexpr uint16_t PaintOval = 0x0051;
constexpr uint16_t FramePoly = 0x0070;
constexpr uint16_t PaintPoly = 0x0071;
constexpr uint16_t DirectBitsRect = 0x009A;
constexpr uint16_t ShortComment = 0x00A0;
constexpr uint16_t LongComment = 0x00A1;
constexpr uint16_t OpEndPic = 0x00FF;
constexpr uint16_t HeaderOp = 0x0C00;
constexpr uint16_t Version2 = 0x02FF;
constexpr int kFileHeaderBytes = 512;
constexpr int kMaxTextOpBytes = 255; // a text opcode's count is one byte
constexpr int kRectRegionBytes = 10; // a rectangular region: its size word and bounding box
// Direct pixels: 32 bits a pixel (an unused byte, then red, green and blue), rows unpacked.
constexpr uint16_t kPixMapRowBytesFlag = 0x8000;
constexpr uint16_t kRowBytesMask = 0x3FFF;      // a pixel map's row length fits in 14 bits
constexpr int kMaxDirectBitsColumns = 0x3FFF / 4; // so one opcode holds at most this many columns
constexpr uint16_t kPackNone = 1;               // rows stored as they are
constexpr uint16_t kRGBDirect = 16;             // pixel type of direct colour
constexpr int kDirectPixelBits = 32;
constexpr int kDirectComponents = 3;
constexpr int kDirectComponentBits = 8;
constexpr uint32_t kDirectBaseAddress = 0x000000FF; // the placeholder that marks direct pixels
// A picture's pixel map may hold at most this many pixels (the reader refuses more).
constexpr qint64 kMaxPixMapPixels = qint64(16384) * 16384;
} // namespace PictOpcodes
