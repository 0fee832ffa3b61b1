/*
 * Keeps the text placement settings of a style and moves them between members, property lists and
 * copies. Both writers go through writeEntries and differ only in the predicate that picks the
 * fields. Loading reads the same keys back through the setters, so an absent key leaves its member
 * as it was, apart from vertical padding in old documents. Entries dropped for equalling the
 * default element therefore return only if the loading element starts with those same defaults.
 */
#include "styles/TextPositionStyleElement.h"

#include "styles/StyleText.h"

#include "Foundation/GeometryStrings.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <algorithm>

// These strings, not the names of the constants, are what the dictionaries hold. Changing one
// would leave entries written under the old string unread.
const QString TextFlowKey = QStringLiteral("Flow");
const QString TextPlacementKey = QStringLiteral("TextPlacement");
const QString TextRotationKey = QStringLiteral("TextRotation");
const QString TextAbsoluteRotationKey = QStringLiteral("AbsoluteRotation");
const QString TextScaleKey = QStringLiteral("TextRelativeArea");
const QString AutoWrapKey = QStringLiteral("Wrap");
const QString VerticalPaddingKey = QStringLiteral("VerticalPad");
const QString PaddingAroundTextInPixelsKey = QStringLiteral("Pad");
const QString TextAlignmentKey = QStringLiteral("Align");

namespace {
// The last format version that stored no vertical padding.
constexpr qint32 kLastUnpaddedVersion = 5;

// Paddings are lengths: a negative one from a file would become a huge unsigned inset later.
std::optional<qint32> storedPadding(const QVariantMap& dictionary, const QString& key)
{
    const std::optional<qint32> value = clampedIntForKey(dictionary, key);
    // Passing the nullopt on lets the caller skip its setter, so an entry without a usable value
    // is not turned into a padding of 0.
    if (!value)
        return std::nullopt;
    // A stored -3 becomes 0 and a stored 20000 becomes 10000.
    return std::clamp(*value, 0, TextPositionStyleElement::kMaxPadding);
}
} // namespace

TextPositionStyleElement::TextPositionStyleElement()
{
    // Virtual calls made while this constructor runs resolve to this class, so these are the
    // defaults declared here even when a subclass is being built.
    setTextFlow(defaultTextFlow());
    setVerticalPlacement(defaultVerticalPlacement());
    setRotation(defaultRotation());
    setUseAbsoluteRotation(defaultUseAbsoluteRotation());
    setTextScale(defaultTextScale());
    setAutoWrap(defaultAutoWrap());
    setVerticalPadding(defaultVerticalPadding());
    setPaddingAroundTextInPixels(defaultPaddingAroundTextInPixels());
    setHorizontalAlignment(defaultHorizontalAlignment());
}

TextPositionStyleElement::~TextPositionStyleElement() = default;

void TextPositionStyleElement::setHorizontalAlignment(qint32 alignment)
{
    // Announced before the assignment, while the member still holds the old alignment.
    settingWillChange("setHorizontalAlignment", QVariant(alignment));
    m_horizontalAlignment = alignment;
    // The constructor, loading and copySettingsTo also come through here, so each of them reports
    // to the graphic as well.
    graphicDidChange(0x1);
}

bool TextPositionStyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    // A mask without the text position bit does not ask about these settings, so even a null or
    // unrelated element counts as similar.
    if (!(filterMask & StyleFilterTextPosition))
        return true;
    const auto* o = sameClassCast<TextPositionStyleElement>(this, other);
    // A null cast result means not similar. Rotation is compared exactly, while QRectF's own ==
    // tolerates tiny rounding differences in the text area.
    return o && o->m_textFlow == m_textFlow && o->m_verticalPlacement == m_verticalPlacement
        && o->m_rotation == m_rotation && o->m_useAbsoluteRotation == m_useAbsoluteRotation
        && o->m_textScale == m_textScale && o->m_autoWrap == m_autoWrap
        && o->m_verticalPadding == m_verticalPadding && o->m_padding == m_padding
        && o->m_horizontalAlignment == m_horizontalAlignment;
}

// The predicate receives a pointer to the member rather than its value, so it can look up the same
// field in another element. The fields have different types, so it must be a generic lambda. A new
// setting needs an entry here as well as in loading, copying and the similarity test.
template <typename Keep>
void TextPositionStyleElement::writeEntries(QVariantMap& dictionary, Keep keep) const
{
    if (keep(&TextPositionStyleElement::m_textFlow))
        setIntValue(dictionary, m_textFlow, TextFlowKey);
    if (keep(&TextPositionStyleElement::m_verticalPlacement))
        setIntValue(dictionary, m_verticalPlacement, TextPlacementKey);
    if (keep(&TextPositionStyleElement::m_rotation))
        setFloatValue(dictionary, m_rotation, TextRotationKey);
    if (keep(&TextPositionStyleElement::m_useAbsoluteRotation))
        dictionary.insert(TextAbsoluteRotationKey, m_useAbsoluteRotation);
    // The rectangle is stored as a string; loading reads it back with finiteRectForKey.
    if (keep(&TextPositionStyleElement::m_textScale))
        dictionary.insert(TextScaleKey, stringFromRect(m_textScale));
    if (keep(&TextPositionStyleElement::m_autoWrap))
        dictionary.insert(AutoWrapKey, m_autoWrap);
    if (keep(&TextPositionStyleElement::m_verticalPadding))
        setIntValue(dictionary, m_verticalPadding, VerticalPaddingKey);
    if (keep(&TextPositionStyleElement::m_padding))
        setIntValue(dictionary, m_padding, PaddingAroundTextInPixelsKey);
    if (keep(&TextPositionStyleElement::m_horizontalAlignment))
        setIntValue(dictionary, m_horizontalAlignment, TextAlignmentKey);
}

void TextPositionStyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    // Nothing is compared with a default here: all nine entries are written, replacing any already
    // in the dictionary under the same keys.
    if (filterMask & StyleFilterTextPosition)
        writeEntries(dictionary, [](auto) { return true; });
}

QVariantMap TextPositionStyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                                 const StyleElement* defaultElement) const
{
    QVariantMap dictionary = StyleElement::propertyListRepresentation(context, defaultElement);
    // A null default, or one of another class, gives a null pointer here, and then every field is
    // written.
    const auto* d = dynamic_cast<const TextPositionStyleElement*>(defaultElement);
    // Against a default with padding 5, an element that differs only in having padding 8 adds just
    // "Pad" with 8.
    writeEntries(dictionary, [this, d](auto field) { return !d || !(this->*field == d->*field); });
    return dictionary;
}

void TextPositionStyleElement::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    StyleElement::loadPropertyListRepresentation(dictionary, context);
    if (const auto flow = clampedIntForKey(dictionary, TextFlowKey))
        setTextFlow(*flow);
    if (const auto placement = clampedIntForKey(dictionary, TextPlacementKey))
        setVerticalPlacement(*placement);
    // The angle is limited, not wrapped round: 40000 becomes 36000, while 725 stays 725.
    if (const auto rotation = finiteRealForKey(dictionary, TextRotationKey))
        setRotation(std::clamp(float(*rotation), -kMaxStoredRotation, kMaxStoredRotation));
    // The current value is handed over as well, and an absent key skips the setter altogether.
    if (dictionary.contains(TextAbsoluteRotationKey))
        setUseAbsoluteRotation(boolForKey(dictionary, TextAbsoluteRotationKey, m_useAbsoluteRotation));
    if (const auto area = finiteRectForKey(dictionary, TextScaleKey))
        setTextScale(*area);
    if (dictionary.contains(AutoWrapKey))
        setAutoWrap(boolForKey(dictionary, AutoWrapKey, m_autoWrap));
    // There are three outcomes: a usable value is clamped and stored; a missing key in a document
    // of version 5 or earlier gives the old default of 0 instead of the constructor's 5; otherwise
    // the member keeps its value.
    if (const auto padding = storedPadding(dictionary, VerticalPaddingKey))
        setVerticalPadding(*padding);
    else if (!dictionary.contains(VerticalPaddingKey) && isLoadingVersionAtMost(context, kLastUnpaddedVersion))
        setVerticalPadding(defaultOldVerticalPadding());
    if (const auto padding = storedPadding(dictionary, PaddingAroundTextInPixelsKey))
        setPaddingAroundTextInPixels(*padding);
    if (const auto alignment = clampedIntForKey(dictionary, TextAlignmentKey))
        setHorizontalAlignment(*alignment);
}

QString TextPositionStyleElement::shortHumanReadableDescription(quint32 filterMask) const
{
    Q_UNUSED(filterMask);
    QString text = StyleText::localized(QStringLiteral("Text:"));
    // The order of the cases matters, since the first match hides the rest: an autosizing text
    // with a changed area is described only as autosizing.
    if (m_textFlow == 2) {
        text += StyleText::localized(QStringLiteral("Autosizing"));
    } else if (m_textScale != defaultTextScale()) {
        text += StyleText::localized(QStringLiteral("Offset"));
    } else if (m_verticalPlacement == 1 && m_horizontalAlignment == 1) {
        text += StyleText::localized(QStringLiteral("Centered"));
    } else {
        // The middle position is left unnamed on either axis: placement 0 with alignment 0 gives
        // "Top-Left", placement 1 with alignment 0 just "Left", and placement 0 with alignment 1
        // just "Top".
        if (m_verticalPlacement == 0)
            text += StyleText::localized(QStringLiteral("Top"));
        else if (m_verticalPlacement == 2)
            text += StyleText::localized(QStringLiteral("Bottom"));
        // The dash is needed only when neither axis is centred; otherwise it would have a word on
        // one side only.
        if (m_verticalPlacement != 1 && m_horizontalAlignment != 1)
            text += u'-';
        if (m_horizontalAlignment == 0)
            text += StyleText::localized(QStringLiteral("Left"));
        else if (m_horizontalAlignment == 2)
            text += StyleText::localized(QStringLiteral("Right"));
        else if (m_horizontalAlignment == 3)
            text += StyleText::localized(QStringLiteral("Justified"));
    }
    // Rotation is added after whichever wording was chosen above.
    if (m_rotation != 0)
        text += StyleText::localized(QStringLiteral(", Rotated"));
    return text;
}

void TextPositionStyleElement::copySettingsTo(StyleElement& copy) const
{
    StyleElement::copySettingsTo(copy);
    // The cast is unchecked, so the caller must pass a copy that is a TextPositionStyleElement.
    auto& target = static_cast<TextPositionStyleElement&>(copy);
    target.setTextFlow(m_textFlow);
    target.setVerticalPlacement(m_verticalPlacement);
    target.setRotation(m_rotation);
    target.setUseAbsoluteRotation(m_useAbsoluteRotation);
    target.setTextScale(m_textScale);
    target.setAutoWrap(m_autoWrap);
    target.setVerticalPadding(m_verticalPadding);
    target.setPaddingAroundTextInPixels(m_padding);
    target.setHorizontalAlignment(m_horizontalAlignment);
}
