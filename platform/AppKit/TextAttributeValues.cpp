/*
 * Reads typed values out of attribute dictionaries whose entries may be missing or of another
 * type. The font, paragraph style and number readers then return a fallback, while colorAttribute
 * returns nullopt and leaves the choice to its caller.
 */
#include "AppKit/TextAttributeValues.h"

#include "AppKit/TextAttributeNames.h"

#include <cmath>

Font defaultTextFont()
{
    return Font::fontWithName(QStringLiteral("Helvetica"), kDefaultFontSize);
}

Font fontAttribute(const TextAttributes& attributes)
{
    const QVariant v = attributes.value(NSFontAttributeName);
    // A missing attribute gives an invalid variant, which fails this test and so gets the default
    // font, as a null font does.
    if (v.metaType() == QMetaType::fromType<Font>()) {
        const Font font = v.value<Font>();
        if (!font.isNull())
            return font;
    }
    return defaultTextFont();
}

ParagraphStyle paragraphStyleAttribute(const TextAttributes& attributes)
{
    const QVariant v = attributes.value(NSParagraphStyleAttributeName);
    if (v.metaType() == QMetaType::fromType<ParagraphStyle>())
        return v.value<ParagraphStyle>();
    return ParagraphStyle::defaultParagraphStyle();
}

std::optional<Color> colorAttribute(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<Color>())
        return value.value<Color>();
    if (value.metaType() == QMetaType::fromType<QColor>() && value.value<QColor>().isValid())
        return Color::fromQColor(value.value<QColor>());
    return std::nullopt;
}

double numberAttribute(const TextAttributes& attributes, const QString& name, double fallback)
{
    bool ok = false;
    const QVariant v = attributes.value(name);
    // Strings are refused because QVariant would convert "12" to 12. For them and for a missing
    // value ok stays false, giving the fallback; NaN and infinity give it too.
    const double d = v.isValid() && v.metaType() != QMetaType::fromType<QString>() ? v.toDouble(&ok) : 0;
    return ok && std::isfinite(d) ? d : fallback;
}
