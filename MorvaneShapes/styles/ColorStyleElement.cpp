/*
 * Holds a style part's colour and whether it is drawn, and turns each real change into an undo
 * step and a notice to the graphic. The setters share one order: compare, register the undo,
 * store, notify. Loading, key-value access, copying and profile conversion all go through them,
 * while initColorDefaults writes the fields directly. Archiving leaves out what equals the default
 * element, and loading leaves absent settings as they are.
 */
#include "styles/ColorStyleElement.h"

#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFSameClassCast.h"

const QString ColorKey = QStringLiteral("Color");
const QString DrawsKey = QStringLiteral("Draws");

namespace {
const QString kDrawsAttribute = QStringLiteral("draws");
const QString kColorAttribute = QStringLiteral("color");
} // namespace

ColorStyleElement::ColorStyleElement() = default;
ColorStyleElement::~ColorStyleElement() = default;

// The colour is stored without the conversion setColor makes, so the caller has to pass one that
// is already RGB.
void ColorStyleElement::initColorDefaults(const Color& rgbDefault)
{
    // Only constructors call this: the element belongs to no style yet, so no graphic hears of the
    // change and no undo is owed, and every graphic a document reads makes several elements.
    m_color = rgbDefault;
    m_draws = defaultDraws();
}

// A grey becomes three equal components with its alpha kept: white 0.5 gives 0.5, 0.5, 0.5.
// Calibrated and device greys stay in their own family, and colours in other spaces pass through
// unchanged.
Color ColorStyleElement::rgbFromWhite(const Color& color)
{
    switch (color.colorSpace()) {
    case Color::ColorSpace::CalibratedWhite:
        return Color::colorWithCalibratedRed(color.whiteComponent(), color.whiteComponent(), color.whiteComponent(),
                                             color.alphaComponent());
    case Color::ColorSpace::DeviceWhite:
        return Color::colorWithDeviceRed(color.whiteComponent(), color.whiteComponent(), color.whiteComponent(),
                                         color.alphaComponent());
    default:
        return color;
    }
}

void ColorStyleElement::setDraws(bool draws)
{
    setDrawsValue(draws);
}

void ColorStyleElement::setDrawsValue(bool draws)
{
    if (draws == m_draws)
        return;
    // Has to run before the assignment, since it is handed the old value for undoing. Setting the
    // same value again returned earlier and leaves no empty undo step.
    prepareUndoableChange(kDrawsAttribute, QVariant(draws), &ColorStyleElement::setDraws, m_draws);
    m_draws = draws;
    graphicDidChange(changeType() | 0x4);
}

void ColorStyleElement::setColor(const Color& newColor)
{
    // The bits are worked out while m_color still holds the old colour. A change of alpha adds
    // 0x4, the bit that switching drawing on or off also sends.
    qint32 bits = changeType();
    if (!(newColor.alphaComponent() == m_color.alphaComponent()))
        bits |= 0x4;
    // Converted before the comparison, so a grey is compared in the RGB form in which it would be
    // stored.
    const Color color = rgbFromWhite(newColor);
    if (color == m_color)
        return;
    prepareUndoableChange(kColorAttribute, QVariant::fromValue(color), &ColorStyleElement::setColor, m_color);
    m_color = color;
    graphicDidChange(bits);
}

void ColorStyleElement::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    // A colour that is not drawn keeps its value in the old profile.
    if (draws())
        setColor(KAColor::convertFromProfile(m_color, from, to));
}

void ColorStyleElement::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    StyleElement::loadPropertyListRepresentation(dictionary, context);
    // A missing or unreadable colour leaves the present one in place.
    if (dictionary.contains(ColorKey))
        if (const std::optional<Color> color = KAColor::colorFromPropertyListRepresentation(dictionary.value(ColorKey)))
            setColor(*color);
    if (dictionary.contains(DrawsKey))
        setDraws(stringForKey(dictionary, DrawsKey) == ArchiveYes);
}

QVariantMap ColorStyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                          const StyleElement* defaultElement) const
{
    QVariantMap dictionary = StyleElement::propertyListRepresentation(context, defaultElement);
    const auto* base = dynamic_cast<const ColorStyleElement*>(defaultElement);
    // Without a colour element to compare with, both settings are written. Otherwise only
    // differences are, so a reader must start from the same defaults to get the element back.
    if (!base || base->m_draws != m_draws)
        dictionary.insert(DrawsKey, m_draws ? ArchiveYes : ArchiveNo);
    if (!base || !(base->m_color == m_color))
        dictionary.insert(ColorKey, KAColor::propertyListRepresentation(m_color));
    return dictionary;
}

void ColorStyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    Q_UNUSED(filterMask);
    // Unlike the archive form, both settings are written whatever the defaults.
    dictionary.insert(DrawsKey, m_draws ? ArchiveYes : ArchiveNo);
    dictionary.insert(ColorKey, KAColor::propertyListRepresentation(m_color));
}

bool ColorStyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    Q_UNUSED(filterMask);
    const auto* colored = sameClassCast<ColorStyleElement>(this, other);
    if (!colored || colored->m_draws != m_draws)
        return false;
    // Neither element draws at this point, so their colours do not matter: an undrawn red is
    // similar to an undrawn blue.
    if (!m_draws)
        return true;
    return KAColor::isSimilarToColor(m_color, colored->m_color);
}

QVariant ColorStyleElement::valueForKey(const QString& key) const
{
    if (key == kDrawsAttribute)
        return QVariant(m_draws);
    if (key == kColorAttribute)
        return QVariant::fromValue(m_color);
    return StyleElement::valueForKey(key);
}

void ColorStyleElement::setValueForKey(const QString& key, const QVariant& value)
{
    if (key == kDrawsAttribute)
        setDraws(value.toBool());
    else if (key == kColorAttribute && value.metaType() == QMetaType::fromType<Color>())
        setColor(value.value<Color>());
    else
        StyleElement::setValueForKey(key, value);
}

void ColorStyleElement::copySettingsTo(StyleElement& copy) const
{
    StyleElement::copySettingsTo(copy);
    // The cast is unchecked, so the copy must be a ColorStyleElement.
    auto& target = static_cast<ColorStyleElement&>(copy);
    target.setColor(m_color);
    target.setDraws(m_draws);
}
