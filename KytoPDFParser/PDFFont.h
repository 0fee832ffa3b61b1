#pragma once
// A font a page's text is shown in: for each of the 256 single-byte codes, its glyph name in the
// font's encoding, its advance in units of the font size and its Mac OS Roman equivalent (used
// to recognise spaces and to copy text). Type 1 and the other simple fonts are PDFFontType1,
// Type 3 fonts PDFFontType3.
#include "PDFResource.h"

#include <QRectF>
#include <QStringList>
#include <QTransform>

#include <array>
#include <optional>

class GraphicsContext;
class PDFArray;
class QPainter;

extern const QString KytoPDFParserBundleIdentifier;

class PDFFont : public PDFResource {
public:
    // The six encodings fonts name, read from the library's resources.
    static const QStringList kEncodingNames;

    // The font dictionary of object (resolved); an object that is no dictionary gives an empty one.
    PDFFont(const QString& name, PDFObject* object);
    ~PDFFont() override;
    Kind resourceKind() const override { return Kind::Font; }
    using PDFResource::resourceName;

    // The "Font" sub-dictionary of a page's resources.
    static PDFDictionary* resourceFromPDFResourcesDictionary(PDFDictionary* resources);
    static void loadFromPDFResourcesDictionary(PDFDictionary* resources, PDFResourceTable& pageTable,
                                               PDFResourceTable& context);
    // A Type 3 font for Subtype Type3, else a Type 1 font; null for an object that is no dictionary.
    static Ref<PDFFont> resourceName(const QString& name, PDFObject* object);
    // For each PDFDocEncoding code, the Mac OS Roman code of the same glyph, 0 where there is none.
    static const std::array<uchar, 256>& pdfToMacOSRomanConversionArray();
    // The 256 glyph names of one of the six encodings; null for any other name.
    static const QStringList* encodingWithName(const QString& name);
    // The Mac OS Roman code of a glyph name, directly or through its digit's spelled name; 0 when none.
    static uchar macOSRomanCodeForGlyphName(const QString& glyphName);

    struct EncodingChoice {
        QString name; // empty: none given
        Ref<PDFArray> differences;
    };
    // From "Encoding": a name gives that name; a dictionary its BaseEncoding and Differences;
    // anything else nothing.
    virtual EncodingChoice getEncodingName() const;
    // The named encoding (no glyphs for an unknown name) with the differences applied; then the
    // Mac OS Roman equivalents and the space code.
    virtual void setNativeEncodingToName(const QString& name, PDFArray* differences);
    // Makes the font current on painter at size (in user-space units).
    virtual void executeWithSize(QPainter& painter, qreal size) const;
    // Adjusts the text matrix for drawing code and concatenates it onto the context.
    virtual void drawCharacter(uchar code, QTransform& textMatrix, GraphicsContext& context) const;
    // The name and size factor of the font for copied text.
    virtual QString rtfFontName() const { return {}; }
    virtual qreal rtfFontScaleFactor() const { return 1.0; }

    PDFDictionary* fontDictionary() const { return m_fontDictionary.get(); }
    const std::optional<QTransform>& fontMatrix() const { return m_fontMatrix; }
    const QStringList& nativeEncoding() const { return m_nativeEncoding; }
    const QRectF& boundingBox() const { return m_boundingBox; }
    const std::array<uchar, 256>& nativeToMacOSRomanEncoding() const { return m_nativeToMacOSRomanEncoding; }
    uchar spaceCharacterInFontEncoding() const { return m_spaceCharacterInFontEncoding; }
    // Advance of the code in units of the font size.
    double width(uchar code) const { return m_widths[code]; }
    const std::array<double, 256>& widths() const { return m_widths; }
    bool allCaps() const { return m_allCaps; }

    QVariantMap debugDictionary() const override;

protected:
    void computeNativeToMacOSRomanEncoding();

    Ref<PDFDictionary> m_fontDictionary;
    std::optional<QTransform> m_fontMatrix;
    QStringList m_nativeEncoding;
    QRectF m_boundingBox;
    std::array<uchar, 256> m_nativeToMacOSRomanEncoding{};
    uchar m_spaceCharacterInFontEncoding = 32;
    std::array<double, 256> m_widths{};
    bool m_allCaps = false;
};
