/*
 * Supplies what style elements have in common: the way from an element to its graphic, model,
 * document and undo manager, copying, comparison of boxed values, and the steps around a change of
 * a setting. Everything outside the element is reached through its style, so an element without
 * one can be set with no undo, report or propagation. In an undoable edit prepareChange runs while
 * the old value is still stored, because propagation from a master canvas compares against it;
 * graphicDidChange follows once the new value is in. Many of the virtual methods here are neutral
 * defaults for classes that have nothing to add.
 */
#include "styles/StyleElement.h"

#include "archiving/PropertyListImportContext.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h" // KMModel.h uses both inline
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/Color.h"
#include "Graphics/QuickDraw.h"
#include "geometry/KMQuickDraw.h"
#include "shapes/LineEnd.h"

#include <QPointF>
#include <QRectF>

#include <typeinfo>

StyleElement::StyleElement() = default;
StyleElement::~StyleElement() = default;

MorvaneStyle* StyleElement::style() const
{
    // Null while the element is in no style, as a fresh copy is; the getters below pass that null
    // on instead of failing.
    return m_style.get();
}

void StyleElement::setStyle(MorvaneStyle* style)
{
    m_style = style;
}

Graphic* StyleElement::graphic() const
{
    return style() ? style()->graphic() : nullptr;
}

KMModel* StyleElement::graphModel() const
{
    Graphic* g = graphic();
    return g ? g->model() : nullptr;
}

GraphDocument* StyleElement::graphDocument() const
{
    return style() ? style()->graphDocument() : nullptr;
}

UndoManager* StyleElement::undoManager() const
{
    return style() ? style()->undoManager() : nullptr;
}

Ref<StyleElement> StyleElement::copy() const
{
    // The new element has no style yet, so the setters that copySettingsTo calls on it find no
    // undo manager and no dependents. Copying therefore leaves no undo steps behind.
    Ref<StyleElement> element = makeElement();
    copySettingsTo(*element);
    return element;
}

void StyleElement::takeSettingsFrom(const StyleElement& other)
{
    // The classes must match exactly: an element of a base or derived class is refused too, since
    // copySettingsTo expects a target of its own class. The identity test keeps an element from
    // running its setters on itself.
    if (&other != this && typeid(other) == typeid(*this))
        other.copySettingsTo(*this);
}

void StyleElement::copySettingsTo(StyleElement& copy) const
{
    Q_UNUSED(copy);
}

void StyleElement::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    Q_UNUSED(from);
    Q_UNUSED(to);
}

QString StyleElement::shortHumanReadableDescription(quint32 filterMask) const
{
    Q_UNUSED(filterMask);
    return {};
}

void StyleElement::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    Q_UNUSED(dictionary);
    Q_UNUSED(context);
}

QVariantMap StyleElement::propertyListRepresentation(KMStyleExportContext* context,
                                                     const StyleElement* defaultElement) const
{
    Q_UNUSED(context);
    Q_UNUSED(defaultElement);
    return {};
}

void StyleElement::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    Q_UNUSED(filterMask);
    Q_UNUSED(dictionary);
}

bool StyleElement::isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const
{
    Q_UNUSED(other);
    Q_UNUSED(filterMask);
    // The base has no settings of its own, so it finds no difference.
    return true;
}

void StyleElement::drawInView(KMAbstractDrawingView* view)
{
    Q_UNUSED(view);
}

void StyleElement::setQuickdrawColor(const Color& color)
{
    // A colour that cannot be converted to device RGB is drawn as black.
    const Color rgb = color.colorUsingColorSpace(Color::ColorSpace::DeviceRGB).value_or(Color::colorWithDeviceRed(0, 0, 0));
    constexpr float kFullComponent = 65535.0f;
    QuickDraw::RGBColor qd;
    // The cast drops the fraction: a component of 0.5 becomes 32767 and 1.0 becomes 65535.
    qd.red = static_cast<uint16_t>(static_cast<float>(rgb.redComponent()) * kFullComponent);
    qd.green = static_cast<uint16_t>(static_cast<float>(rgb.greenComponent()) * kFullComponent);
    qd.blue = static_cast<uint16_t>(static_cast<float>(rgb.blueComponent()) * kFullComponent);
    KMQuickDrawRGBForeColor(&qd);
}

QVariant StyleElement::valueForKey(const QString& key) const
{
    Q_UNUSED(key);
    return {};
}

void StyleElement::setValueForKey(const QString& key, const QVariant& value)
{
    Q_UNUSED(key);
    Q_UNUSED(value);
}

bool StyleElement::boxedValuesEqual(const QVariant& a, const QVariant& b)
{
    // Two nulls are equal and a null differs from any value. Settling this first means the type
    // checks below see real values on both sides.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.metaType() == QMetaType::fromType<Color>() || b.metaType() == QMetaType::fromType<Color>())
        return a.metaType() == b.metaType() && a.value<Color>() == b.value<Color>();
    if (a.metaType() == QMetaType::fromType<Ref<LineEnd>>() || b.metaType() == QMetaType::fromType<Ref<LineEnd>>()) {
        if (a.metaType() != b.metaType())
            return false;
        const Ref<LineEnd> x = a.value<Ref<LineEnd>>();
        const Ref<LineEnd> y = b.value<Ref<LineEnd>>();
        if (x.get() == y.get())
            return true;
        // Different objects count as the same line end when they share a name that is not null.
        // Two distinct ends without names stay different, and so do an end and an empty reference.
        return x && y && !x->lineEndName().isNull() && x->lineEndName() == y->lineEndName();
    }
    if (a.metaType() == QMetaType::fromType<QPointF>() || a.metaType() == QMetaType::fromType<QRectF>())
        return a == b;
    // A bool equals only another bool: true and the number 1 differ here, although QVariant's own
    // comparison would convert between them.
    if (a.metaType() == QMetaType::fromType<bool>() || b.metaType() == QMetaType::fromType<bool>())
        return a.toBool() == b.toBool() && a.metaType() == b.metaType();
    return a == b;
}

QList<StyleElement*> StyleElement::dependents() const
{
    MorvaneStyle* owner = style();
    if (!owner)
        return {};
    // The name under which the style holds this element is what finds its counterpart in each
    // dependent style, so an element its style cannot name has no dependents.
    const QString name = owner->nameOfStyle(this);
    Graphic* g = owner->graphic();
    KMModel* model = g ? g->model() : nullptr;
    if (name.isNull() || !model || model->backgroundGraphic() != g || !model->isMasterModel())
        return {};
    QList<StyleElement*> result;
    for (KMModel* dependent : model->dependentModels()) {
        Graphic* background = dependent ? dependent->backgroundGraphic() : nullptr;
        MorvaneStyle* dependentStyle = background ? background->style() : nullptr;
        // A canvas without a background graphic, a style or an element of that name is skipped, so
        // the result may be shorter than the list of models.
        if (StyleElement* element = dependentStyle ? dependentStyle->styleNamed(name) : nullptr)
            result.append(element);
    }
    return result;
}

void StyleElement::propagateMasterAttribute(const QString& key, const QVariant& value)
{
    const QList<StyleElement*> elements = dependents();
    if (elements.isEmpty())
        return;
    // This must run before the setter stores its value, since the old value is read from the
    // element itself. When a master's width goes from 1 to 3, dependents still at 1 become 3,
    // while one set to 2 keeps its own.
    const QVariant old = valueForKey(key);
    // boxedValuesEqual treats two nulls as equal, so without this return an unknown key would
    // match every dependent that also reads it as null.
    if (old.isNull())
        return;
    // The dependents are held while they change: an edit may run code that lets go of a style.
    QList<Ref<StyleElement>> held(elements.cbegin(), elements.cend());
    for (const Ref<StyleElement>& element : held)
        if (boxedValuesEqual(element->valueForKey(key), old))
            element->setValueForKey(key, value);
}

void StyleElement::settingsChange() const
{
    // For changes that name no particular setting: the style is told to drop its look as a whole,
    // where settingWillChange passes the setting and its new value.
    if (MorvaneStyle* owner = style())
        owner->forgetLook();
}

void StyleElement::settingWillChange(const char* setting, const QVariant& value)
{
    // storeSetting calls this before it assigns the field and settingDidChange afterwards, and
    // calls neither when the value is unchanged.
    if (MorvaneStyle* owner = style())
        owner->settingWillChange(this, QLatin1String(setting), value);
}

void StyleElement::settingDidChange()
{
    if (MorvaneStyle* owner = style())
        owner->settingDidChange(this);
}

void StyleElement::prepareChange(const QString& key, const QVariant& newValue)
{
    // The style hears of the change first, before this element or a dependent has been altered. A
    // null key still gets this notice and the document's hook below, but skips propagation.
    if (MorvaneStyle* owner = style())
        owner->settingWillChange(this, key, newValue);
    if (!key.isNull())
        propagateMasterAttribute(key, newValue);
    if (GraphDocument* document = graphDocument())
        document->prepareUndoToDisplayTheActiveDocument();
}

void StyleElement::graphicWillChange() const
{
    // The style is told before the graphic, the same order as in graphicDidChange. Both calls
    // belong before the store, so that their receivers still see the old setting.
    if (MorvaneStyle* owner = style())
        owner->settingsMayChange(this);
    if (Graphic* g = graphic())
        g->willChange();
}

void StyleElement::graphicDidChange(qint32 bits) const
{
    // The setters report after storing: the change they began is done.
    if (MorvaneStyle* owner = style())
        owner->settingDidChange(this);
    if (Graphic* g = graphic())
        g->didChange(bits);
}

bool StyleElement::isLoadingVersionAtMost(KMStyleImportContext* context, qint32 version)
{
    const auto* fileContext = dynamic_cast<const PropertyListImportContext*>(context);
    // A null context, or one of another type, fails the cast and gives false, so its data is read
    // as current. With a loading version of 5, the answer is true for a limit of 5 or 6 and false
    // for 4.
    return fileContext && fileContext->loadingVersion() <= version;
}
