/*
 * Keeps an image's sizing, scale, offset and opacity as part of a style and turns them into
 * dictionary entries and a short description. addStyle writes the complete set for a style filter,
 * while propertyListRepresentation writes what differs from a default element.
 * loadPropertyListRepresentation reads the same keys back and leaves a setting alone when its key
 * yields no value, so a saved element comes back the same only if the loading one starts from the
 * same defaults.
 */
#include "styles/ImageFillStyleElement.h"

#include "styles/StyleText.h"

#include "Foundation/GeometryStrings.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFSameClassCast.h"

const QString ImageSizingKey = QStringLiteral("ImageSizing");
const QString ImageOffsetKey = QStringLiteral("Offset");
const QString ImageScaleKey = QStringLiteral("Scale");
const QString ImageOpacityKey = QStringLiteral("Opacity");
const QString ManualSizeImageKey = QStringLiteral("ManualSizeImage");
const QString TiledImageKey = QStringLiteral("TiledImage");
const QString ImageKey = QStringLiteral("Image");

ImageFillStyleElement::ImageFillStyleElement()
{
    setImageSizing(defaultImageSizing());
    setImageOpacity(defaultImageOpacity());
    setImageOffset(defaultImageOffset());
    setImageScale(defaultImageScale());
}

ImageFillStyleElement::~ImageFillStyleElement() = default;

// The static_cast needs copy to be an ImageFillStyleElement; an object of another class would be
// undefined behaviour.
void ImageFillStyleElement::copySettingsTo(StyleElement& copy) const
{
    StyleElement::copySettingsTo(copy);
    auto& target = static_cast<ImageFillStyleElement&>(copy);
    target.setImageScale(m_imageScale);
    target.setImageOffset(m_imageOffset);
    target.setImageSizing(m_imageSizing);
    target.setImageOpacity(m_imageOpacity);
}

// Without the image fill bit these settings are not in question, so the answer is true even for an
// element of another class. With it, opacity, scale and sizing must match exactly, while QPointF's
// own comparison tolerates tiny differences in the offset.
bool ImageFillStyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    if (!(filterMask & StyleFilterImageFill))
        return true;
    const auto* o = sameClassCast<ImageFillStyleElement>(this, other);
    return o && o->m_imageOpacity == m_imageOpacity && o->m_imageOffset == m_imageOffset
        && o->m_imageScale == m_imageScale && o->m_imageSizing == m_imageSizing;
}

void ImageFillStyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    if (!(filterMask & StyleFilterImageFill))
        return;
    setFloatValue(dictionary, m_imageOpacity, ImageOpacityKey);
    setIntValue(dictionary, m_imageSizing, ImageSizingKey);
    dictionary.insert(ImageOffsetKey, stringFromPoint(m_imageOffset));
    setFloatValue(dictionary, m_imageScale, ImageScaleKey);
}

QVariantMap ImageFillStyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                              const StyleElement* defaultElement) const
{
    QVariantMap dictionary = StyleElement::propertyListRepresentation(context, defaultElement);
    // A null default, or one of another class, leaves d null and so writes all four settings.
    // Against a default opacity of 1, an element that differs just by an opacity of 0.5 adds the
    // Opacity key alone.
    const auto* d = dynamic_cast<const ImageFillStyleElement*>(defaultElement);
    if (!d || d->m_imageOpacity != m_imageOpacity)
        setFloatValue(dictionary, m_imageOpacity, ImageOpacityKey);
    if (!d || d->m_imageSizing != m_imageSizing)
        setIntValue(dictionary, m_imageSizing, ImageSizingKey);
    if (!d || d->m_imageOffset != m_imageOffset)
        dictionary.insert(ImageOffsetKey, stringFromPoint(m_imageOffset));
    if (!d || d->m_imageScale != m_imageScale)
        setFloatValue(dictionary, m_imageScale, ImageScaleKey);
    return dictionary;
}

void ImageFillStyleElement::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    StyleElement::loadPropertyListRepresentation(dictionary, context);
    // This tests whether a value was read, not whether it is non-zero: a stored opacity of 0 is
    // applied.
    if (const auto opacity = finiteFloatFromValue(dictionary.value(ImageOpacityKey)))
        setImageOpacity(*opacity);
    if (const auto offset = finiteFloatPointForKey(dictionary, ImageOffsetKey))
        setImageOffset(*offset);
    if (const auto scale = finiteFloatFromValue(dictionary.value(ImageScaleKey)))
        setImageScale(*scale);
    if (const auto sizing = clampedIntForKey(dictionary, ImageSizingKey))
        setImageSizing(*sizing);
}

QString ImageFillStyleElement::shortHumanReadableDescription(quint32 filterMask) const
{
    Q_UNUSED(filterMask);
    const QString start = StyleText::localized(QStringLiteral("Image Fill:"));
    QString text = start;
    if (m_imageSizing != defaultImageSizing()) {
        switch (m_imageSizing) {
        case ManualSizing:
            text += StyleText::localized(QStringLiteral("Manual"));
            break;
        case StretchedSizing:
            text += StyleText::localized(QStringLiteral("Stretched"));
            break;
        case TiledSizing:
            text += StyleText::localized(QStringLiteral("Tiled"));
            break;
        default:
            break;
        }
    }
    // A text longer than the prefix means a word was added, so the first word gets no comma before
    // it. Tiled sizing without an offset gives Tiled, Scaled, Opacity after the prefix.
    const bool sizingAppended = text.size() > start.size();
    // The word depends on the sizing alone, not on the value of the scale.
    if (m_imageSizing != StretchedSizing) {
        if (sizingAppended)
            text += QStringLiteral(", ");
        text += StyleText::localized(QStringLiteral("Scaled"));
    }
    const bool anythingAppended = text.size() > start.size();
    // Opacity always ends the text, so each branch that follows or adds a word must leave a comma
    // for it.
    if (m_imageOffset != defaultImageOffset()) {
        if (anythingAppended)
            text += QStringLiteral(", ");
        text += StyleText::localized(QStringLiteral("Offset")) + QStringLiteral(", ");
    } else if (anythingAppended) {
        text += QStringLiteral(", ");
    }
    text += StyleText::localized(QStringLiteral("Opacity"));
    return text;
}
