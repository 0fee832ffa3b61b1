/*
 * Holds the settings of a graphic's fill and carries them between drawing, undo, property lists,
 * profile conversion and keyed access. The setters of the type and gradient settings do nothing
 * for an equal value; otherwise they work out the change bits from the current state, register the
 * undo step with the old value, store the new one and report the change, in that order. Loading,
 * copying, profile conversion and keyed writes go through these setters and so follow the same
 * path. The drawing itself is handed to FillDrawing, which reads this element.
 */
#include "styles/FillStyleElement.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h" // KMModel.h uses both inline
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "styles/FillDrawing.h"
#include "styles/StyleText.h"

#include "Foundation/GeometryStrings.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFSameClassCast.h"

#include <algorithm>

const QString FillTypeKey = QStringLiteral("FillType");
const QString GradientColorKey = QStringLiteral("GradientColor");
const QString GradientCenterKey = QStringLiteral("GradientCenter");
const QString GradientAngleKey = QStringLiteral("GradientAngle");
const QString MiddleColorKey = QStringLiteral("MiddleColor");
const QString MiddleFractionKey = QStringLiteral("MiddleFraction");
// This spelling is what gets written and is looked for first, so it has to stay as it is for
// stored documents to load.
const QString TripleBlendKey = QStringLiteral("TrippleBlend");

namespace {
// Older writers spelt the triple-blend key correctly; it is read when the stored spelling is absent.
const QString kTripleBlendAlternateKey = QStringLiteral("TripleBlend");
// These names serve both keyed access and the undo registrations, so valueForKey, setValueForKey
// and the setters have to agree on them.
const QString kFillTypeAttribute = QStringLiteral("fillType");
const QString kTripleBlendAttribute = QStringLiteral("tripleBlend");
const QString kMiddleFractionAttribute = QStringLiteral("middleFraction");
const QString kGradientCenterAttribute = QStringLiteral("gradientCenter");
const QString kGradientAngleAttribute = QStringLiteral("gradientAngle");
const QString kMiddleColorAttribute = QStringLiteral("middleColor");
const QString kGradientColorAttribute = QStringLiteral("gradientColor");
// The last format version whose linear fills and triple blends had other defaults.
constexpr qint32 kLastOldGradientVersion = 5;

bool sameFloat(float a, float b)
{
    return a == b;
}

float clampedAngle(float angle)
{
    return std::clamp(angle, -FillStyleElement::kMaxStoredGradientAngle, FillStyleElement::kMaxStoredGradientAngle);
}
} // namespace

FillStyleElement::FillStyleElement()
{
    // In a constructor the calls resolve to this class, so the default colours are this class's
    // for good and are worked out once.
    static const Color kDefaultColor = rgbFromWhite(FillStyleElement::defaultColor());
    static const Color kDefaultGradientColor = FillStyleElement::defaultGradientColor();
    static const Color kDefaultMiddleColor = FillStyleElement::defaultMiddleColor();
    initColorDefaults(kDefaultColor);
    // Assigned, as initColorDefaults does: a new element has no style to tell.
    m_gradientColor = kDefaultGradientColor;
    m_middleColor = kDefaultMiddleColor;
    setMiddleFraction(defaultMiddleFraction());
    setFillType(defaultFillType());
    setGradientAngle(defaultGradientAngle());
    setGradientCenter(defaultGradientCenter());
    setTripleBlend(defaultTripleBlend());
}

FillStyleElement::~FillStyleElement() = default;

Color FillStyleElement::defaultMiddleColor() const
{
    return Color::colorWithCalibratedRed(145.0 / 255.0, 234.0 / 255.0, 150.0 / 255.0, 1.0);
}

Color FillStyleElement::defaultOldMiddleColor() const
{
    return Color::colorWithCalibratedRed(0.2, 1.0, 0.8, 1.0);
}

// Bits for a change of type or blend kind, which can bring another of the three colours into view.
// If the start colour has alpha 1 and either other colour 0.5, the change can alter transparency,
// and 0x4 joins 0x20 to make 0x24.
qint32 FillStyleElement::typeChangeBits() const
{
    const qreal a = color().alphaComponent();
    return (a != m_middleColor.alphaComponent() || a != m_gradientColor.alphaComponent()) ? 0x24 : 0x20;
}

// Bits for moving the gradient without changing its colours. Unlike typeChangeBits it counts the
// middle colour only in a three-colour blend, since otherwise that colour is not shown.
qint32 FillStyleElement::geometryChangeBits() const
{
    const qreal a = color().alphaComponent();
    qint32 bits = 0x20;
    if (m_tripleBlend && a != m_middleColor.alphaComponent())
        bits |= 0x4;
    if (a != m_gradientColor.alphaComponent())
        bits |= 0x4;
    return bits;
}

void FillStyleElement::setFillType(qint32 type)
{
    if (type == m_fillType)
        return;
    const qint32 bits = typeChangeBits();
    prepareUndoableChange(kFillTypeAttribute, QVariant(qint64(type)), &FillStyleElement::setFillType, m_fillType);
    m_fillType = type;
    graphicDidChange(bits);
}

void FillStyleElement::setTripleBlend(bool tripleBlend)
{
    if (tripleBlend == m_tripleBlend)
        return;
    const qint32 bits = typeChangeBits();
    prepareUndoableChange(kTripleBlendAttribute, QVariant(tripleBlend), &FillStyleElement::setTripleBlend, m_tripleBlend);
    m_tripleBlend = tripleBlend;
    graphicDidChange(bits);
}

void FillStyleElement::setMiddleFraction(float fraction)
{
    if (sameFloat(fraction, m_middleFraction))
        return;
    const qint32 bits = geometryChangeBits();
    prepareUndoableChange(kMiddleFractionAttribute, QVariant(double(fraction)), &FillStyleElement::setMiddleFraction, m_middleFraction);
    m_middleFraction = fraction;
    graphicDidChange(bits);
}

void FillStyleElement::setGradientCenter(QPointF center)
{
    // QPointF compares approximately, so a move too small to tell apart is neither stored nor
    // registered.
    if (center == m_gradientCenter)
        return;
    const qint32 bits = geometryChangeBits();
    prepareUndoableChange(kGradientCenterAttribute, QVariant(center), &FillStyleElement::setGradientCenter, m_gradientCenter);
    m_gradientCenter = center;
    graphicDidChange(bits);
}

void FillStyleElement::setGradientAngle(float angle)
{
    if (sameFloat(angle, m_gradientAngle))
        return;
    const qint32 bits = geometryChangeBits();
    prepareUndoableChange(kGradientAngleAttribute, QVariant(double(angle)), &FillStyleElement::setGradientAngle, m_gradientAngle);
    m_gradientAngle = angle;
    graphicDidChange(bits);
}

void FillStyleElement::setMiddleColor(const Color& newColor)
{
    if (newColor == m_middleColor)
        return;
    // Compared before the assignment, because afterwards both alphas would be the same. Going from
    // alpha 1 to 0.5 reports 0x24, and a change of hue alone 0x20.
    const qint32 bits = newColor.alphaComponent() != m_middleColor.alphaComponent() ? 0x24 : 0x20;
    prepareUndoableChange(kMiddleColorAttribute, QVariant::fromValue(newColor), &FillStyleElement::setMiddleColor, m_middleColor);
    m_middleColor = newColor;
    graphicDidChange(bits);
}

void FillStyleElement::setGradientColor(const Color& newColor)
{
    if (newColor == m_gradientColor)
        return;
    const qint32 bits = newColor.alphaComponent() != m_gradientColor.alphaComponent() ? 0x24 : 0x20;
    prepareUndoableChange(kGradientColorAttribute, QVariant::fromValue(newColor), &FillStyleElement::setGradientColor, m_gradientColor);
    m_gradientColor = newColor;
    graphicDidChange(bits);
}

void FillStyleElement::setDraws(bool draws)
{
    Graphic* g = graphic();
    KMModel* model = g ? g->model() : nullptr;
    // The background graphic of a model has to keep its fill, so a request to switch it off
    // becomes a request to switch it on. Without a graphic or a model the request passes
    // unchanged.
    if (model && model->backgroundGraphic() == g)
        draws = true;
    ColorStyleElement::setDraws(draws);
}

// The tests narrow step by step to the settings that show. A mask without the fill bit makes any
// two elements similar, and a fill that does not draw needs only the base comparison.
bool FillStyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    if (!(filterMask & StyleFilterFill))
        return true;
    if (!ColorStyleElement::isSimilarToStyleElement(other, filterMask))
        return false;
    if (!draws())
        return true;
    const auto* fill = sameClassCast<FillStyleElement>(this, other);
    if (!fill || fill->m_fillType != m_fillType)
        return false;
    if (m_fillType == SolidFill)
        return true;
    // The middle fraction counts for two colours as well, because it shifts their halfway point.
    if (!KAColor::isSimilarToColor(m_gradientColor, fill->m_gradientColor) || m_tripleBlend != fill->m_tripleBlend
        || !sameFloat(m_middleFraction, fill->m_middleFraction))
        return false;
    if (m_tripleBlend && !KAColor::isSimilarToColor(m_middleColor, fill->m_middleColor))
        return false;
    // A linear gradient ignores the centre and a radial one the angle, so only the setting in use
    // is compared.
    if (m_fillType == LinearFill)
        return sameFloat(m_gradientAngle, fill->m_gradientAngle);
    return m_gradientCenter == fill->m_gradientCenter;
}

QString FillStyleElement::shortHumanReadableDescription(quint32 filterMask) const
{
    if (!(filterMask & StyleFilterFill))
        return {};
    if (!draws())
        return StyleText::localized(QStringLiteral("No Fill"));
    const QString start = KAColor::similarColorNameFromColorLists(color());
    const QString end = KAColor::similarColorNameFromColorLists(m_gradientColor);
    switch (m_fillType) {
    case SolidFill:
        return StyleText::format(QStringLiteral("Fill:%@"), {start});
    case LinearFill:
        if (m_tripleBlend)
            return StyleText::format(QStringLiteral("Linear:%@ to %@ to %@"),
                                     {start, KAColor::similarColorNameFromColorLists(m_middleColor), end});
        return StyleText::format(QStringLiteral("Linear:%@ to %@"), {start, end});
    case RadialFill:
        return StyleText::format(QStringLiteral("Radial:%@ to %@"), {start, end});
    default:
        return {};
    }
}

void FillStyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    if (!(filterMask & StyleFilterFill))
        return;
    ColorStyleElement::addStyle(filterMask, dictionary);
    setBoolValue(dictionary, m_tripleBlend, TripleBlendKey);
    dictionary.insert(MiddleColorKey, KAColor::propertyListRepresentation(m_middleColor));
    setFloatValue(dictionary, m_middleFraction, MiddleFractionKey);
    setIntValue(dictionary, m_fillType, FillTypeKey);
    dictionary.insert(GradientColorKey, KAColor::propertyListRepresentation(m_gradientColor));
    dictionary.insert(GradientCenterKey, stringFromPoint(m_gradientCenter));
    setFloatValue(dictionary, m_gradientAngle, GradientAngleKey);
}

QVariantMap FillStyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                         const StyleElement* defaultElement) const
{
    QVariantMap dictionary = ColorStyleElement::propertyListRepresentation(context, defaultElement);
    // A missing default, or one of another class, gives null here and every fill setting is
    // written. With a default, the settings that equal it are left out, apart from the two
    // exceptions below.
    const auto* d = dynamic_cast<const FillStyleElement*>(defaultElement);
    if (!d || d->m_tripleBlend != m_tripleBlend)
        setBoolValue(dictionary, m_tripleBlend, TripleBlendKey);
    // The middle colour matters only to a three-colour blend, which always carries it.
    if (d ? m_tripleBlend : true)
        dictionary.insert(MiddleColorKey, KAColor::propertyListRepresentation(m_middleColor));
    if (!d || !sameFloat(d->m_middleFraction, m_middleFraction))
        setFloatValue(dictionary, m_middleFraction, MiddleFractionKey);
    if (!d || d->m_fillType != m_fillType)
        setIntValue(dictionary, m_fillType, FillTypeKey);
    if (!d || !(d->m_gradientColor == m_gradientColor))
        dictionary.insert(GradientColorKey, KAColor::propertyListRepresentation(m_gradientColor));
    if (!d || d->m_gradientCenter != m_gradientCenter)
        dictionary.insert(GradientCenterKey, stringFromPoint(m_gradientCenter));
    // A linear fill always carries its angle, since older readers defaulted it differently.
    if (d ? m_fillType == LinearFill : true)
        setFloatValue(dictionary, m_gradientAngle, GradientAngleKey);
    return dictionary;
}

// The order of the steps matters: the blend flag is loaded before the middle colour and the type
// before the angle, because the fallbacks for old documents test those members. Settings whose
// keys are absent otherwise keep their present values.
void FillStyleElement::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    ColorStyleElement::loadPropertyListRepresentation(dictionary, context);
    const bool oldDocument = isLoadingVersionAtMost(context, kLastOldGradientVersion);
    const QString tripleKey = dictionary.contains(TripleBlendKey) ? TripleBlendKey : kTripleBlendAlternateKey;
    setTripleBlend(boolForKey(dictionary, tripleKey, m_tripleBlend));
    // The old default is used only when the key is absent. A value that is present but cannot be
    // read leaves the current colour alone.
    if (const auto middle = KAColor::colorFromPropertyListRepresentation(dictionary.value(MiddleColorKey)))
        setMiddleColor(*middle);
    else if (!dictionary.contains(MiddleColorKey) && m_tripleBlend && oldDocument)
        setMiddleColor(defaultOldMiddleColor());
    // A stored 1.4 becomes 1 and -0.2 becomes 0, which keeps the blend's divisions by f and 1 - f
    // within the cases they handle.
    if (const auto fraction = finiteRealForKey(dictionary, MiddleFractionKey))
        setMiddleFraction(std::clamp(float(*fraction), 0.0f, 1.0f));
    if (const auto end = KAColor::colorFromPropertyListRepresentation(dictionary.value(GradientColorKey)))
        setGradientColor(*end);
    if (const auto type = clampedIntForKey(dictionary, FillTypeKey))
        setFillType(*type);
    // The same rule as for the middle colour: only a linear fill of format 5 or earlier without a
    // stored angle gets the old default angle. A stored angle is limited to the allowed range
    // before it is set.
    if (const auto angle = finiteRealForKey(dictionary, GradientAngleKey))
        setGradientAngle(clampedAngle(float(*angle)));
    else if (!dictionary.contains(GradientAngleKey) && m_fillType == LinearFill && oldDocument)
        setGradientAngle(oldDefaultGradientAngle());
    if (const auto center = finitePointForKey(dictionary, GradientCenterKey))
        setGradientCenter(*center);
}

void FillStyleElement::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    ColorStyleElement::convertFromColorProfile(from, to);
    // Colours that are not shown are left unconverted: both gradient colours while the fill is off
    // or solid, and the middle colour in a two-colour blend.
    if (!draws() || m_fillType == SolidFill)
        return;
    setGradientColor(KAColor::convertFromProfile(m_gradientColor, from, to));
    if (m_tripleBlend)
        setMiddleColor(KAColor::convertFromProfile(m_middleColor, from, to));
}

void FillStyleElement::drawInView(KMAbstractDrawingView* view)
{
    // A new FillDrawing is made for each call, so that simultaneous drawings of one element share
    // no working values. An element without a graphic draws nothing.
    if (Graphic* g = graphic())
        FillDrawing(*this, *g, view).draw();
}

void FillStyleElement::drawQuickdraw()
{
    if (Graphic* g = graphic())
        FillDrawing::drawQuickdraw(*this, *g);
}

// Numbers are widened to qint64 and double, the same types the setters hand to the undo
// registration; unknown keys go to the base.
QVariant FillStyleElement::valueForKey(const QString& key) const
{
    if (key == kFillTypeAttribute)
        return QVariant(qint64(m_fillType));
    if (key == kTripleBlendAttribute)
        return QVariant(m_tripleBlend);
    if (key == kMiddleFractionAttribute)
        return QVariant(double(m_middleFraction));
    if (key == kGradientCenterAttribute)
        return QVariant(m_gradientCenter);
    if (key == kGradientAngleAttribute)
        return QVariant(double(m_gradientAngle));
    if (key == kMiddleColorAttribute)
        return QVariant::fromValue(m_middleColor);
    if (key == kGradientColorAttribute)
        return QVariant::fromValue(m_gradientColor);
    return ColorStyleElement::valueForKey(key);
}

// Numbers, flags and points go through QVariant's conversions, so a value that cannot be converted
// arrives as 0, false or the origin. Colours are taken only from a variant that holds a Color
// exactly; with anything else the key falls through to the base class.
void FillStyleElement::setValueForKey(const QString& key, const QVariant& value)
{
    if (key == kFillTypeAttribute)
        setFillType(qint32(value.toLongLong()));
    else if (key == kTripleBlendAttribute)
        setTripleBlend(value.toBool());
    else if (key == kMiddleFractionAttribute)
        setMiddleFraction(value.toFloat());
    else if (key == kGradientCenterAttribute)
        setGradientCenter(value.toPointF());
    else if (key == kGradientAngleAttribute)
        setGradientAngle(value.toFloat());
    else if (key == kMiddleColorAttribute && value.metaType() == QMetaType::fromType<Color>())
        setMiddleColor(value.value<Color>());
    else if (key == kGradientColorAttribute && value.metaType() == QMetaType::fromType<Color>())
        setGradientColor(value.value<Color>());
    else
        ColorStyleElement::setValueForKey(key, value);
}

void FillStyleElement::copySettingsTo(StyleElement& copy) const
{
    ColorStyleElement::copySettingsTo(copy);
    // The cast is unchecked, so copy must already be a FillStyleElement or a subclass of it.
    auto& target = static_cast<FillStyleElement&>(copy);
    // Going through the setters skips values that the copy already has and reports the others to
    // it as ordinary changes.
    target.setFillType(m_fillType);
    target.setGradientColor(m_gradientColor);
    target.setGradientCenter(m_gradientCenter);
    target.setGradientAngle(m_gradientAngle);
    target.setTripleBlend(m_tripleBlend);
    target.setMiddleFraction(m_middleFraction);
    target.setMiddleColor(m_middleColor);
}
