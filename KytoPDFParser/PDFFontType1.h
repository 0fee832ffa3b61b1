#pragma once
// A Type 1 font, and every simple font but Type 3: drawn with the installed font of its
// PostScript name, its embedded font program, or the closest resident font by family, weight
// and slant; its advances come from the file's Widths or from the metrics of the standard 14
// fonts measured on the installed fonts.
#include "PDFFont.h"

#include <QHash>
#include <QRawFont>

class PDFFontType1 final : public PDFFont {
public:
    // Names of the resident substitutes, by family base (0 sans, 4 serif, 8 symbol, 12 fixed)
    // + 2 when bold + 1 when italic.
    static const std::array<const char*, 16> substituteFontNames;
    // Largest embedded font program handed to the font engine.
    static constexpr qsizetype kMaxFontProgramBytes = qsizetype(32) << 20;

    PDFFontType1(const QString& name, PDFObject* object);
    ~PDFFontType1() override;

    // The resident name closest to a PDF font name, by substitution, or by the name's words and
    // the descriptor's flags (which also set allCaps when given).
    static QString closestResidentFontName(const QString& pdfName, PDFDictionary* descriptor, bool* allCaps = nullptr);
    // Glyph name to advance (per unit of font size) of one of the 14 standard fonts; null for
    // other names or when the installed font has no metrics.
    static const QHash<QString, double>* residentMetrics(const QString& fontName);

    void executeWithSize(QPainter& painter, qreal size) const override;
    // Unless the font is embedded or native, stretches the resident glyph to the PDF's advance:
    // the matrix is scaled horizontally by widths[c] / residentFontWidths[c] (not when the
    // resident width is 0), then concatenated onto the context.
    void drawCharacter(uchar code, QTransform& textMatrix, GraphicsContext& context) const override;
    QString rtfFontName() const override { return m_residentFontName; }

    const QString& pdfFontName() const { return m_pdfFontName; }
    const QString& residentFontName() const { return m_residentFontName; }
    PDFDictionary* fontDescriptor() const { return m_fontDescriptor.get(); }
    // The font drawn with, in units of 1 (scale it to the size).
    const QRawFont& fontRef() const { return m_fontRef; }
    bool isDownloaded() const { return m_isDownloaded; }
    bool isNative() const { return m_isNative; }
    const std::array<double, 256>& residentFontWidths() const { return m_residentFontWidths; }
    QString description() const;

private:
    void processFont();
    void deriveFont();
    void reencodeFont();
    void calculateWidths();
    bool useInstalledFont(const QString& fontName);
    std::optional<double> measuredWidth(uchar code) const;

    QString m_pdfFontName;
    QRawFont m_fontRef;
    QString m_residentFontName;
    Ref<PDFDictionary> m_fontDescriptor;
    bool m_isDownloaded = false;
    bool m_isNative = false;
    std::array<double, 256> m_residentFontWidths{};
};
