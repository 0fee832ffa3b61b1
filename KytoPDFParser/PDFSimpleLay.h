#pragma once
// A run of character codes shown with one font from one starting text matrix, each with its
// horizontal start in the run's own space: the unit by which a page's text is hit-tested,
// extended by word and copied.
#include "Foundation/NSRange.h"
#include "KytoFoundation/KFByteSet.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QRectF>
#include <QTransform>

#include <vector>

class KFRTFGenerator;
class PDFFont;
class QPainter;

class PDFSimpleLay : public KFObject {
public:
    // One shown code. The font's Mac OS Roman equivalent and advance are kept with the code, so
    // that hit tests and word extension need no font lookup per character.
    struct Entry {
        uchar code = 0;
        uchar macRoman = 0; // 0 when the font's encoding has no Mac OS Roman equivalent
        double x = 0;       // start in the lay's own space
        double width = 0;   // the font's advance of the code
    };

    // A lay starting at the given text matrix, for a font whose bounding box (in units of the
    // font size) gives the lay's vertical extent; empty, starting at page character index 0.
    PDFSimpleLay(const QTransform& firstCharacterMatrix, const QRectF& fontBoundingBox);
    // A lay of a font's codes (kept): its box gives the vertical extent, its tables each code's
    // advance and Mac OS Roman equivalent.
    PDFSimpleLay(PDFFont* font, const QTransform& firstCharacterMatrix);
    ~PDFSimpleLay() override;

    // The three character classes over the codes 0 to 255; each code is in exactly one.
    static const KFByteSet& whiteSpaceSet();
    static const KFByteSet& wordSet();
    static const KFByteSet& otherSet();

    // Appends a code; the lay's range grows by one and its bounds to cover the code's advance.
    void addCharacter(uchar code, uchar macRoman, double x, double width);
    // A code of the lay's font at x; nothing without a font.
    void addCharacter(uchar code, double x);
    PDFFont* pdfFont() const { return m_pdfFont.get(); }
    const std::vector<Entry>& buffer() const { return m_buffer; }
    uint32_t count() const { return uint32_t(m_buffer.size()); }

    const QTransform& firstCharacterMatrix() const { return m_firstCharacterMatrix; }
    const QTransform& toLineMatrix() const { return m_toLineMatrix; }
    void setToLineMatrix(const QTransform& matrix) { m_toLineMatrix = matrix; }
    double lastCharacterBeginX() const { return m_lastCharacterBeginX; }
    double lastCharacterEndX() const { return m_lastCharacterEndX; }
    void setLastCharacterX(double begin, double end) { m_lastCharacterBeginX = begin, m_lastCharacterEndX = end; }
    const QRectF& bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds) { m_bounds = bounds; }
    const QRectF& frame() const { return m_frame; }
    void setFrame(const QRectF& frame) { m_frame = frame; }
    NSRange characterRange() const { return m_characterRange; }
    // Where the lay's characters start among the page's; the length stays the count.
    void setCharacterLocation(qsizetype location) { m_characterRange.location = location; }

    // The range under a page point: a position between characters (length 0), or in mode 2 the
    // one character under it; distance receives the squared horizontal distance to the bounds.
    NSRange rangeOfMousePoint(const QPointF& point, int selectionMode, double* distance) const;
    // Fills, in page space, the part of the lay that the range covers.
    void drawBackgroundRange(NSRange range, QPainter& painter) const;
    // Adds the Mac OS Roman text of the codes within the range.
    void addToRTFGenerator(KFRTFGenerator& generator, NSRange range) const;
    // The class (of the three) of the code as stored at a page character index; the class of
    // other codes for an index outside the lay.
    const KFByteSet& byteSetForCharacterAtRange(qsizetype index) const;
    // The range grown backwards and forwards, within the lay, over codes whose Mac OS Roman
    // equivalent is in the set.
    NSRange extendRange(NSRange range, const KFByteSet& set) const;

    QVariantMap debugDictionary() const override;

private:
    std::vector<Entry> m_buffer;
    Ref<PDFFont> m_pdfFont;
    QTransform m_firstCharacterMatrix;
    QTransform m_invertedFirstCharacterMatrix;
    QTransform m_toLineMatrix;
    double m_lastCharacterBeginX = 0;
    double m_lastCharacterEndX = 0;
    QRectF m_bounds;
    QRectF m_frame;
    NSRange m_characterRange;
};
