#pragma once
// The QuickDraw picture version 2 opcodes the recorder writes and the reader understands.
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
constexpr uint16_t ShortComment = 0x00A0;
constexpr uint16_t LongComment = 0x00A1;
constexpr uint16_t OpEndPic = 0x00FF;
constexpr uint16_t HeaderOp = 0x0C00;
constexpr uint16_t Version2 = 0x02FF;
constexpr int kFileHeaderBytes = 512;
constexpr int kMaxTextOpBytes = 255; // a text opcode's count is one byte
constexpr int kRectRegionBytes = 10; // a rectangular region: its size word and bounding box
} // namespace PictOpcodes
