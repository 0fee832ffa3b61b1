#pragma once
// Records QuickDraw operations as QuickDraw picture version 2 opcodes: big-endian, each opcode a
// 16-bit word, operands padded to an even length, ending with OpEndPic.
#include "Graphics/QuickDrawPort.h"

#include <QByteArray>

class PictRecorder : public QuickDrawPort {
public:
    // Starts the picture: picSize placeholder, frame, version and extended header opcodes.
    PictRecorder(const QuickDraw::Rect& frame, QuickDraw::Fixed hRes, QuickDraw::Fixed vRes);

    // Appends OpEndPic and the low 16 bits of the size; the bytes are the picture without the
    // 512-byte file header.
    QByteArray finish();
    // The bytes with the 512 zero bytes that precede a picture in a file.
    static QByteArray fileData(const QByteArray& picture);
    // False once the recording has grown past its limit and further operations are dropped.
    bool isWithinLimit() const { return !m_overflow; }

    void penSize(QuickDraw::Point size) override;
    void penPattern(const QuickDraw::Pattern& pattern) override;
    void penMode(int16_t mode) override;
    void foreColor(const QuickDraw::RGBColor& color) override;
    void backColor(const QuickDraw::RGBColor& color) override;
    void clipRect(const QuickDraw::Rect& rect) override;
    void line(QuickDraw::Point from, QuickDraw::Point to) override;
    void frameRect(const QuickDraw::Rect& rect) override;
    void paintRect(const QuickDraw::Rect& rect) override;
    void frameOval(const QuickDraw::Rect& rect) override;
    void paintOval(const QuickDraw::Rect& rect) override;
    void framePoly(const QuickDraw::Polygon& poly) override;
    void paintPoly(const QuickDraw::Polygon& poly) override;
    // The font (with its name), face and size opcodes where they changed, then the text; at most
    // 255 bytes are kept.
    void text(QuickDraw::Point location, const QuickDraw::TextStyle& style, const QByteArray& bytes) override;
    // Direct 32-bit pixels, unpacked, in strips of at most kMaxDirectBitsColumns columns (a row
    // length must fit in 14 bits); a strip past the size limit is dropped like any operation.
    void directBits(const QuickDraw::Rect& destination, const QImage& pixels) override;

private:
    bool beginOp(uint16_t opcode, qsizetype operandBytes);
    void word(uint16_t value);
    void longWord(uint32_t value);
    void point(QuickDraw::Point p);
    void rect(const QuickDraw::Rect& r);
    void color(const QuickDraw::RGBColor& c);
    void polygon(uint16_t opcode, const QuickDraw::Polygon& poly);
    void directBitsStrip(const QuickDraw::Rect& destination, const QImage& pixels, int firstColumn, int columns);

    QByteArray m_bytes;
    QuickDraw::TextStyle m_text;
    bool m_textFontWritten = false;
    bool m_overflow = false;
    bool m_finished = false;
};
