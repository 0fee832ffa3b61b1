/*
 * Keeps a drop shadow's offset, blur radius and beneath flag on top of the colour element's
 * settings, and carries them through editing, comparison, archives and keyed access. Edits clamp
 * their argument first and then share one routine that announces, registers undo, stores and
 * reports. Reading an archive writes these three fields directly instead, after resetting them to
 * defaults, but applies the same clamps. Copying and keyed writes go back through the setters.
 * Each override that handles a base setting as well hands that part to ColorStyleElement.
 */
#include "styles/ShadowStyleElement.h"

#include "styles/StyleText.h"

#include "Foundation/GeometryStrings.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <algorithm>
#include <cmath>

const QString ShadowVectorKey = QStringLiteral("ShadowVector");
const QString FuzzinessKey = QStringLiteral("Fuzziness");
const QString BeneathKey = QStringLiteral("Beneath");

namespace {
// Keys for valueForKey and setValueForKey only; archives and style-transfer dictionaries use the
// capitalised keys above.
const QString kShadowVectorAttribute = QStringLiteral("shadowVector");
const QString kFuzzinessAttribute = QStringLiteral("fuzziness");
const QString kBeneathAttribute = QStringLiteral("drawImmediatelyBeneath");
// Documents of this format version stored opaque shadow colours that were drawn at half alpha.
constexpr qint32 kHalfAlphaShadowVersion = 1;

float clampedCoordinate(qreal value)
{
    // Infinities become 0 rather than the nearest limit: 25000 gives 10000, but infinity gives 0.
    // NaN must be caught here because std::clamp would pass it through.
    if (!std::isfinite(value))
        return 0;
    return float(std::clamp<qreal>(value, -ShadowStyleElement::kMaxShadowVector, ShadowStyleElement::kMaxShadowVector));
}

QPointF clampedVector(QPointF vector)
{
    return QPointF(clampedCoordinate(vector.x()), clampedCoordinate(vector.y()));
}

float clampedFuzziness(float fuzziness)
{
    // Written as a negated test so that NaN, for which every comparison is false, ends up here
    // too. A stored NaN would never equal itself, and the setter's test for no change would then
    // always fail.
    if (!(fuzziness > 0))
        return 0; // negative and not-a-number
    return std::min(fuzziness, ShadowStyleElement::kMaxFuzziness);
}
} // namespace

ShadowStyleElement::ShadowStyleElement()
{
    // In a constructor the calls resolve to this class, so the defaults are this class's for
    // good and are worked out once.
    static const Color kDefaultColor = rgbFromWhite(ShadowStyleElement::defaultColor());
    initColorDefaults(kDefaultColor);
    m_vector = defaultShadowVector();
    m_fuzziness = defaultFuzziness();
}

ShadowStyleElement::~ShadowStyleElement() = default;

template <typename Value>
void ShadowStyleElement::changeAnnounced(Value& field, Value value, void (ShadowStyleElement::*setter)(Value), qint32 bits,
                                         const char* setting)
{
    // The value arrives clamped, so asking for a fuzziness of 5000 when it is already 1000
    // registers nothing. QPointF compares approximately, so a vector that differs only by rounding
    // error also counts as unchanged.
    if (value == field)
        return;
    settingWillChange(setting, QVariant::fromValue(value));
    graphicWillChange();
    // Must run before the assignment: field still holds the old value, which becomes the argument
    // of the inverse setter call.
    prepareUndoableChange(QString(), QVariant(), setter, field);
    field = value;
    graphicDidChange(bits);
}

void ShadowStyleElement::setShadowVector(QPointF vector)
{
    // The vector only shifts where the rendered image is drawn, whereas the fuzziness alters the
    // image itself: going from 8 to 20 widens its margin from 9 to 21 points.
    changeAnnounced(m_vector, clampedVector(vector), &ShadowStyleElement::setShadowVector, 0x8, "setShadowVector");
}

void ShadowStyleElement::setFuzziness(float fuzziness)
{
    changeAnnounced(m_fuzziness, clampedFuzziness(fuzziness), &ShadowStyleElement::setFuzziness, 0x4, "setFuzziness");
}

void ShadowStyleElement::setDrawImmediatelyBeneath(bool beneath)
{
    changeAnnounced(m_beneath, beneath, &ShadowStyleElement::setDrawImmediatelyBeneath, 0x4,
                    "setDrawImmediatelyBeneath");
}

void ShadowStyleElement::setDraws(bool draws)
{
    if (draws == this->draws())
        return;
    graphicDidChange(0x4);
    ColorStyleElement::setDraws(draws);
}

bool ShadowStyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    if (!(filterMask & StyleFilterShadow))
        return true;
    if (!ColorStyleElement::isSimilarToStyleElement(other, filterMask))
        return false;
    // With drawing off, the remaining settings don't count: once the base comparison has passed,
    // hidden shadows with fuzziness 8 and 20 are similar.
    if (!draws())
        return true;
    const auto* shadow = sameClassCast<ShadowStyleElement>(this, other);
    return shadow && shadow->m_fuzziness == m_fuzziness && shadow->m_vector == m_vector
        && shadow->m_beneath == m_beneath;
}

QString ShadowStyleElement::shortHumanReadableDescription(quint32 filterMask) const
{
    if (!(filterMask & StyleFilterShadow))
        return {};
    if (!draws())
        return StyleText::localized(QStringLiteral("No Shadow"));
    return StyleText::format(QStringLiteral("Shadow:%@"), {KAColor::similarColorNameFromColorLists(color())});
}

void ShadowStyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    if (!(filterMask & StyleFilterShadow))
        return;
    ColorStyleElement::addStyle(filterMask, dictionary);
    dictionary.insert(ShadowVectorKey, stringFromPoint(m_vector));
    setFloatValue(dictionary, m_fuzziness, FuzzinessKey);
    // Off is written out here, unlike in the archive below, where a missing key stands for it.
    dictionary.insert(BeneathKey, m_beneath ? ArchiveYes : ArchiveNo);
}

QVariantMap ShadowStyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                           const StyleElement* defaultElement) const
{
    QVariantMap dictionary = ColorStyleElement::propertyListRepresentation(context, defaultElement);
    // Null for a missing default or one that is no shadow element; the vector and fuzziness are
    // then both written.
    const auto* d = dynamic_cast<const ShadowStyleElement*>(defaultElement);
    if (!d || d->m_vector != m_vector)
        dictionary.insert(ShadowVectorKey, stringFromPoint(m_vector));
    if (!d || d->m_fuzziness != m_fuzziness)
        setFloatValue(dictionary, m_fuzziness, FuzzinessKey);
    // Readers take a missing key as off, whatever the default element says.
    if (m_beneath)
        dictionary.insert(BeneathKey, ArchiveYes);
    return dictionary;
}

void ShadowStyleElement::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    ColorStyleElement::loadPropertyListRepresentation(dictionary, context);
    // Unlike in the constructor, these virtual calls reach a subclass's overrides.
    m_vector = defaultShadowVector();
    m_fuzziness = defaultFuzziness();
    m_beneath = false;
    // Needs the colour that the base call has just read. Only a fully opaque one is halved; an
    // alpha of 0.75 stays.
    if (isLoadingVersionAtMost(context, kHalfAlphaShadowVersion) && color().alphaComponent() == 1)
        setColor(color().colorWithAlphaComponent(0.5));
    m_beneath = isYesForKey(dictionary, BeneathKey);
    // Stored without undo or report, but within the setters' limits: a damaged file must not
    // ask for a shadow image of unbounded size.
    if (dictionary.contains(ShadowVectorKey))
        m_vector = clampedVector(pointFromString(stringForKey(dictionary, ShadowVectorKey)));
    // A missing key keeps the default set above, while a stored -3 is clamped to 0, not replaced
    // by the default.
    if (const std::optional<double> fuzziness = realForKey(dictionary, FuzzinessKey))
        m_fuzziness = clampedFuzziness(float(*fuzziness));
}

QVariant ShadowStyleElement::valueForKey(const QString& key) const
{
    if (key == kShadowVectorAttribute)
        return QVariant(m_vector);
    if (key == kFuzzinessAttribute)
        return QVariant(double(m_fuzziness));
    if (key == kBeneathAttribute)
        return QVariant(m_beneath);
    return ColorStyleElement::valueForKey(key);
}

void ShadowStyleElement::setValueForKey(const QString& key, const QVariant& value)
{
    // Goes through the setters, so keyed writes are clamped and undoable. A QVariant that can't be
    // converted yields 0, a null point or false.
    if (key == kShadowVectorAttribute)
        setShadowVector(value.toPointF());
    else if (key == kFuzzinessAttribute)
        setFuzziness(value.toFloat());
    else if (key == kBeneathAttribute)
        setDrawImmediatelyBeneath(value.toBool());
    else
        ColorStyleElement::setValueForKey(key, value);
}

void ShadowStyleElement::copySettingsTo(StyleElement& copy) const
{
    ColorStyleElement::copySettingsTo(copy);
    // The cast is unchecked: copy must be a ShadowStyleElement.
    auto& target = static_cast<ShadowStyleElement&>(copy);
    target.setShadowVector(m_vector);
    target.setFuzziness(m_fuzziness);
    target.setDrawImmediatelyBeneath(m_beneath);
}
