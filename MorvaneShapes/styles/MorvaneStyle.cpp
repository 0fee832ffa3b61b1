#include "styles/MorvaneStyle.h"

#include "archiving/DuplicationContext.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "styles/FillStyleElement.h"
#include "styles/ImageFillStyleElement.h"
#include "shapes/LineEnd.h"
#include "styles/LineStyleElement.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "styles/TextPositionStyleElement.h"

#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <QStringList>

#include <typeinfo>

const QString FillElementName = QStringLiteral("fill");
const QString StrokeElementName = QStringLiteral("stroke");
const QString ShadowElementName = QStringLiteral("shadow");
const QString ImageFillElementName = QStringLiteral("image fill");
const QString TextPositionElementName = QStringLiteral("text position");

MorvaneStyle::MorvaneStyle() = default;
MorvaneStyle::~MorvaneStyle() = default;

void MorvaneStyle::addStyleElement(const Ref<StyleElement>& element, const QString& name)
{
    if (!element)
        return;
    // Every graphic's style holds a handful of elements; room for them at once spares the list
    // growing step by step for each of the thousands of styles a document reads.
    if (m_styles.capacity() == 0)
        m_styles.reserve(kUsualElementCount);
    bool replaced = false;
    for (auto& [key, value] : m_styles) {
        if (key == name) {
            if (value && value->style() == this)
                value->setStyle(nullptr);
            value = element;
            replaced = true;
            break;
        }
    }
    // An element added at the end is the latest of its kind; a replacement can change any kind.
    if (replaced) {
        updateShortcuts();
    } else {
        m_styles.append({name, element});
        noteShortcut(element.get());
    }
    element->setStyle(this);
}

void MorvaneStyle::updateShortcuts()
{
    m_fillStyle = nullptr;
    m_strokeStyle = nullptr;
    m_shadowStyle = nullptr;
    m_lineStyle = nullptr;
    m_textPositionStyle = nullptr;
    m_imageFillStyle = nullptr;
    for (const auto& entry : m_styles)
        noteShortcut(entry.second.get());
}

namespace {
// The element as Element: known classes are told by their exact type (Exact lists those that are
// an Element) without walking the class tree, which cost more than the rest of adding an element
// to a style, and every graphic a document reads adds several. Their type records are told apart
// by address: each of these classes has its record in this library, and comparing them with ==
// compares their names' text whenever they differ. An element whose record is not one of these
// addresses is cast as any other class would be.
template <typename Element, typename... Exact>
Element* styleShortcutAs(StyleElement* element, const std::type_info& type, bool known)
{
    if (!known)
        return dynamic_cast<Element*>(element);
    return ((&type == &typeid(Exact)) || ...) ? static_cast<Element*>(element) : nullptr;
}
} // namespace

void MorvaneStyle::noteShortcut(StyleElement* element)
{
    if (!element)
        return;
    const std::type_info& type = typeid(*element);
    const bool known = &type == &typeid(FillStyleElement) || &type == &typeid(StrokeStyleElement)
                       || &type == &typeid(LineStyleElement) || &type == &typeid(ShadowStyleElement)
                       || &type == &typeid(TextPositionStyleElement) || &type == &typeid(ImageFillStyleElement);
    // The later of two elements of one kind is the shortcut.
    if (auto* fill = styleShortcutAs<FillStyleElement, FillStyleElement>(element, type, known))
        m_fillStyle = fill;
    else if (auto* stroke = styleShortcutAs<StrokeStyleElement, StrokeStyleElement, LineStyleElement>(element, type, known)) {
        m_strokeStyle = stroke;
        if (auto* line = styleShortcutAs<LineStyleElement, LineStyleElement>(element, type, known))
            m_lineStyle = line;
    } else if (auto* shadow = styleShortcutAs<ShadowStyleElement, ShadowStyleElement>(element, type, known))
        m_shadowStyle = shadow;
    else if (auto* position = styleShortcutAs<TextPositionStyleElement, TextPositionStyleElement>(element, type, known))
        m_textPositionStyle = position;
    else if (auto* imageFill = styleShortcutAs<ImageFillStyleElement, ImageFillStyleElement>(element, type, known))
        m_imageFillStyle = imageFill;
}

StyleElement* MorvaneStyle::styleNamed(const QString& name) const
{
    for (const auto& [key, value] : m_styles)
        if (key == name)
            return value.get();
    return nullptr;
}

QString MorvaneStyle::nameOfStyle(const StyleElement* element) const
{
    for (const auto& [key, value] : m_styles)
        if (value.get() == element)
            return key;
    return {};
}

QStringList MorvaneStyle::elementNames() const
{
    QStringList names;
    for (const auto& entry : m_styles)
        names.append(entry.first);
    return names;
}

void MorvaneStyle::setGraphic(Graphic* graphic)
{
    m_graphic = graphic;
}

Graphic* MorvaneStyle::graphic() const
{
    return static_cast<Graphic*>(m_graphic.get());
}

GraphDocument* MorvaneStyle::graphDocument() const
{
    Graphic* g = graphic();
    return g ? g->graphDocument() : nullptr;
}

UndoManager* MorvaneStyle::undoManager() const
{
    Graphic* g = graphic();
    return g ? g->undoManager() : nullptr;
}

Ref<MorvaneStyle> MorvaneStyle::copy() const
{
    Ref<MorvaneStyle> style = makeRef<MorvaneStyle>();
    for (const auto& [name, element] : m_styles)
        style->addStyleElement(element->copy(), name);
    return style;
}

void MorvaneStyle::copyStyle(const MorvaneStyle* other)
{
    if (!other || other == this)
        return;
    Graphic* source = other->graphic();
    Graphic* destination = graphic();
    Ref<DuplicationContext> context = makeRef<DuplicationContext>(source ? source->model() : nullptr, false);
    const QVariantMap dictionary = other->propertyListRepresentation(context.get(), nullptr);
    context->beginImportForModel(destination ? destination->model() : nullptr);
    loadPropertyListRepresentation(dictionary, context.get());
}

bool MorvaneStyle::isSimilarToStyle(const MorvaneStyle* other, quint32 filterMask) const
{
    if (!other)
        return true;
    for (const auto& [name, element] : m_styles) {
        const StyleElement* theirs = other->styleNamed(name);
        if (theirs && !element->isSimilarToStyleElement(theirs, filterMask))
            return false;
    }
    return true;
}

void MorvaneStyle::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    for (const auto& [name, element] : m_styles) {
        QVariantMap fresh;
        element->addStyle(filterMask, fresh);
        if (fresh.isEmpty())
            continue;
        QVariantMap merged = dictionaryForKey(dictionary, name);
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
            merged.insert(it.key(), it.value());
        dictionary.insert(name, merged);
    }
}

QVariantMap MorvaneStyle::propertyListRepresentation(KMStyleExportContext* context,
                                                     const MorvaneStyle* defaultStyle) const
{
    QVariantMap dictionary;
    for (const auto& [name, element] : m_styles) {
        const StyleElement* base = defaultStyle ? defaultStyle->styleNamed(name) : nullptr;
        const QVariantMap elementDictionary = element->propertyListRepresentation(context, base);
        if (!elementDictionary.isEmpty())
            dictionary.insert(name, elementDictionary);
    }
    return dictionary;
}

void MorvaneStyle::loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context)
{
    loadBackwardStuff(dictionary);
    // The elements may change the style's graphic, which may let go of the style: hold both.
    Ref<MorvaneStyle> self(this);
    const auto elements = m_styles;
    for (const auto& [name, element] : elements) {
        const auto entry = dictionary.constFind(name);
        if (entry != dictionary.cend() && entry->typeId() == QMetaType::QVariantMap)
            element->loadPropertyListRepresentation(entry->toMap(), context);
    }
}

bool MorvaneStyle::readingLeavesUnchanged(const QVariantMap& dictionary) const
{
    if (m_textPositionStyle || (m_lineStyle && (m_lineStyle->headArrow() || m_lineStyle->tailArrow())))
        return false;
    // Written without a document, as every element can be: shared resources are named, not kept.
    std::call_once(m_fullArchiveOnce, [this] {
        const QVariantMap archive = propertyListRepresentation(nullptr, nullptr);
        for (auto element = archive.cbegin(); element != archive.cend(); ++element) {
            if (element->typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap& values = *static_cast<const QVariantMap*>(element->constData());
            QHash<QString, QVariant>& own = m_fullArchive[element.key()];
            for (auto value = values.cbegin(); value != values.cend(); ++value)
                own.insert(value.key(), value.value());
        }
    });
    for (auto entry = dictionary.cbegin(); entry != dictionary.cend(); ++entry) {
        const auto own = m_fullArchive.constFind(entry.key());
        if (entry->typeId() != QMetaType::QVariantMap || own == m_fullArchive.cend())
            return false;
        // A dictionary, as just checked: read in place.
        const QVariantMap& element = *static_cast<const QVariantMap*>(entry->constData());
        for (auto value = element.cbegin(); value != element.cend(); ++value) {
            const auto ownValue = own->constFind(value.key());
            const int type = value->typeId();
            if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList || ownValue == own->cend()
                || ownValue->typeId() != type)
                return false;
            // Most archived settings are strings ("YES", "0"): compared as such, without the
            // variant's general comparison.
            const bool same = type == QMetaType::QString
                                  ? *static_cast<const QString*>(value->constData())
                                        == *static_cast<const QString*>(ownValue->constData())
                                  : *ownValue == *value;
            if (!same)
                return false;
        }
    }
    return true;
}

void MorvaneStyle::loadBackwardStuff(const QVariantMap& map)
{
    const KFDictionaryReader dictionary(map);
    const auto colorFor = [&dictionary](const QString& key) -> std::optional<Color> {
        const QVariant* entry = dictionary.find(key);
        if (!entry || entry->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return KAColor::colorFromPropertyListRepresentation(*entry);
    };
    const auto drawsFor = [&dictionary](const QString& key) -> std::optional<bool> {
        if (!dictionary.contains(key))
            return std::nullopt;
        return isYesForKey(dictionary, key);
    };
    if (const auto c = colorFor(QStringLiteral("FillColor")); c && m_fillStyle)
        m_fillStyle->setColor(*c);
    if (const auto c = colorFor(QStringLiteral("ShadowColor")); c && m_shadowStyle)
        m_shadowStyle->setColor(*c);
    if (const auto c = colorFor(QStringLiteral("StrokeColor")); c && m_strokeStyle)
        m_strokeStyle->setColor(*c);
    if (const auto d = drawsFor(QStringLiteral("DrawsFill")); d && m_fillStyle)
        m_fillStyle->setDraws(*d);
    if (const auto d = drawsFor(QStringLiteral("DrawsShadow")); d && m_shadowStyle)
        m_shadowStyle->setDraws(*d);
    if (const auto d = drawsFor(QStringLiteral("DrawsStroke")); d && m_strokeStyle)
        m_strokeStyle->setDraws(*d);
    if (const auto width = finiteRealForKey(dictionary, QStringLiteral("StrokeLineWidth")); width && m_strokeStyle)
        m_strokeStyle->setLineWidth(float(*width));
    if (const auto pattern = clampedIntForKey(dictionary, QStringLiteral("LinePattern")); pattern && m_strokeStyle)
        m_strokeStyle->setLinePattern(*pattern);
    if (!m_lineStyle)
        return;
    if (const auto type = clampedIntForKey(dictionary, QStringLiteral("LineType")))
        m_lineStyle->setLineType(*type);
    if (const auto head = clampedIntForKey(dictionary, QStringLiteral("HeadArrow")))
        m_lineStyle->setHeadArrow(LineEnd::lineEndForType(*head));
    if (const auto tail = clampedIntForKey(dictionary, QStringLiteral("TailArrow")))
        m_lineStyle->setTailArrow(LineEnd::lineEndForType(*tail));
}

QString MorvaneStyle::shortHumanReadableDescription(quint32 filterMask) const
{
    QStringList texts;
    for (const QString& name : {FillElementName, StrokeElementName, ShadowElementName}) {
        const auto* element = dynamic_cast<const ColorStyleElement*>(styleNamed(name));
        if (!element || !element->draws())
            continue;
        const QString text = element->shortHumanReadableDescription(filterMask);
        if (!text.isNull())
            texts.append(text);
    }
    return texts.isEmpty() ? QString() : texts.join(QStringLiteral(", "));
}

QString MorvaneStyle::shortHumanReadableDescription() const
{
    return shortHumanReadableDescription(0xFFFFFF);
}

void MorvaneStyle::convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to)
{
    for (const auto& entry : m_styles)
        entry.second->convertFromColorProfile(from, to);
}
