/*
 * Builds a Type 3 font's code-to-glyph-name table during construction, while its drawing overrides
 * leave the painter and the text matrix untouched.
 */
#include "PDFFontType3.h"

#include "PDFArray.h"
#include "PDFDictionary.h"

PDFFontType3::PDFFontType3(const QString& name, PDFObject* object) : PDFFont(name, object)
{
    // The encoding is set up for copied text; every advance stays 0.
    reencodeFont();
}

PDFFontType3::~PDFFontType3() = default;

void PDFFontType3::reencodeFont()
{
    // An empty encoding name falls back to StandardEncoding, and the differences are passed on
    // with either base.
    const EncodingChoice choice = getEncodingName();
    setNativeEncodingToName(choice.name.isEmpty() ? QStringLiteral("StandardEncoding") : choice.name, choice.differences.get());
}

void PDFFontType3::executeWithSize(QPainter&, qreal) const
{
}

void PDFFontType3::drawCharacter(uchar code, QTransform&, GraphicsContext&) const
{
    if (m_glyphProcDictionary)
        (void)m_glyphProcDictionary->objectForKey(nativeEncoding().value(code));
}

qreal PDFFontType3::rtfFontScaleFactor() const
{
    // A box 0.7 high gives 0.7 and one 2 high gives 1.
    return std::min<qreal>(1.0, std::abs(boundingBox().height()));
}

QString PDFFontType3::description() const
{
    return QStringLiteral("{ Type 3 Font, Name:%1 }").arg(resourceName());
}
