#pragma once
// A Type 3 font: its glyphs are content procedures of the file, which this library does not
// draw. It keeps its encoding for copied text and advances by nothing.
#include "PDFFont.h"

class PDFFontType3 final : public PDFFont {
public:
    PDFFontType3(const QString& name, PDFObject* object);
    ~PDFFontType3() override;

    void executeWithSize(QPainter& painter, qreal size) const override;
    // Finds the code's glyph procedure; draws nothing.
    void drawCharacter(uchar code, QTransform& textMatrix, GraphicsContext& context) const override;
    // The absolute height of the bounding box, at most 1.
    qreal rtfFontScaleFactor() const override;
    PDFDictionary* glyphProcDictionary() const { return m_glyphProcDictionary.get(); }
    const QTransform& characterTransform() const { return m_characterTransform; }
    QString description() const;

private:
    void reencodeFont();

    Ref<PDFDictionary> m_glyphProcDictionary;
    QTransform m_characterTransform;
};
