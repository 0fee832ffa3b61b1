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

#include "AppKit/Color.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include <QStringList>

#include <atomic>
#include <typeinfo>

const QString FillElementName = QStringLiteral("fill");
const QString StrokeElementName = QStringLiteral("stroke");
const QString ShadowElementName = QStringLiteral("shadow");
const QString ImageFillElementName = QStringLiteral("image fill");
const QString TextPositionElementName = QStringLiteral("text position");

namespace {
// A look remembers this many dictionaries read from it: pasting a table's styles reads a few
// distinct ones, each into thousands of cells of the same look.
constexpr qsizetype kRememberedReadings = 4;
// And this many changes of single settings: an edit of many graphics alike makes a few.
constexpr qsizetype kRememberedTransitions = 8;
std::atomic<quint64> g_archivesWritten = 0;
std::atomic<quint64> g_readingsRead = 0;
thread_local MorvaneStyle::LookKeeping* t_lookKeeping = nullptr;
} // namespace

// What styles of one look have in common: the archives written of it and the outcomes of the
// dictionaries read into it and of single settings changed. An outcome holds the look it forms
// weakly: once no style has that look it is formed afresh. A default style made on a drawing
// thread can change a shared look's memory there, hence the lock; nothing is called while it is
// held that could take another.
struct MorvaneStyle::Look {
    struct Reading {
        QVariantMap dictionary;
        const void* document = nullptr; // reading may adopt shared resources into it
        Ref<MorvaneStyle> settings;
        std::weak_ptr<Look> result;
    };
    struct Transition {
        qsizetype element; // index among the style's elements
        QString setting;
        QVariant value;
        std::weak_ptr<Look> result;
    };
    std::mutex mutex;
    QHash<quint64, QVariantMap> archives;
    QList<Reading> readings;
    QList<Transition> transitions;
};

struct MorvaneStyle::Change {
    std::shared_ptr<Look> before;
    const StyleElement* element;
    QString setting;
    QVariant value;
};

MorvaneStyle::MorvaneStyle() = default;
MorvaneStyle::~MorvaneStyle() = default;

void MorvaneStyle::addStyleElement(const Ref<StyleElement>& element, const QString& name)
{
    if (!element)
        return;
    forgetLook();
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
    // The answer is the same in any order of elements; starting from the element that told two
    // styles apart last time ends most comparisons of unlike styles (a pane sorting graphics by
    // fill colour) at the first element.
    // A hint only: any value gives the same answer, so threads may share it loosely.
    static std::atomic<qsizetype> lastTellingElement = 0;
    const qsizetype count = m_styles.size();
    const qsizetype hint = lastTellingElement.load(std::memory_order_relaxed);
    const qsizetype first = hint < count ? hint : 0;
    for (qsizetype step = 0; step < count; ++step) {
        const qsizetype i = first + step < count ? first + step : first + step - count;
        const auto& [name, element] = m_styles.at(i);
        // Styles of one class list their elements in one order: look at the same place first.
        const StyleElement* theirs = i < other->m_styles.size() && other->m_styles.at(i).first == name
            ? other->m_styles.at(i).second.get()
            : other->styleNamed(name);
        if (theirs && !element->isSimilarToStyleElement(theirs, filterMask)) {
            lastTellingElement.store(i, std::memory_order_relaxed);
            return false;
        }
    }
    return true;
}

void MorvaneStyle::addStyle(quint32 filterMask, QVariantMap& dictionary) const
{
    if (dictionary.isEmpty()) {
        dictionary = archiveOnce(filterMask, [this, filterMask] {
            QVariantMap fresh;
            addStyleElementByElement(filterMask, fresh);
            return fresh;
        });
        return;
    }
    addStyleElementByElement(filterMask, dictionary);
}

void MorvaneStyle::addStyleElementByElement(quint32 filterMask, QVariantMap& dictionary) const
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
        if (entry != dictionary.cend() && entry->typeId() == QMetaType::QVariantMap) {
            // Some elements store what they read without their setters.
            forgetLook();
            element->loadPropertyListRepresentation(entry->toMap(), context);
        }
    }
}

// ---- Looks -------------------------------------------------------------------------------------

void MorvaneStyle::makeLookShareable() const
{
    if (m_look)
        return;
    m_look = std::make_shared<Look>();
    if (t_lookKeeping)
        t_lookKeeping->m_kept.append(m_look);
}

MorvaneStyle::LookKeeping::LookKeeping() : m_outer(t_lookKeeping)
{
    t_lookKeeping = this;
}

MorvaneStyle::LookKeeping::~LookKeeping()
{
    t_lookKeeping = m_outer;
    if (m_outer)
        m_outer->m_kept += m_kept;
}

void MorvaneStyle::shareLookOf(const MorvaneStyle& other)
{
    if (&other != this && other.m_look)
        m_look = other.m_look;
}

QVariantMap MorvaneStyle::archiveOnce(quint64 kind, const std::function<QVariantMap()>& make) const
{
    makeLookShareable();
    // Held: writing must not change the style, but the look is kept whatever make does.
    const std::shared_ptr<Look> look = m_look;
    {
        const std::lock_guard<std::mutex> lock(look->mutex);
        if (const auto known = look->archives.constFind(kind); known != look->archives.cend())
            return *known;
    }
    ++g_archivesWritten;
    QVariantMap archive = make();
    if (m_look == look) {
        const std::lock_guard<std::mutex> lock(look->mutex);
        look->archives.insert(kind, archive);
    }
    return archive;
}

void MorvaneStyle::readOnce(const QVariantMap& dictionary, const std::function<void()>& read)
{
    const void* document = graphDocument();
    const std::shared_ptr<Look> before = m_look;
    if (before) {
        Ref<MorvaneStyle> settings;
        {
            const std::lock_guard<std::mutex> lock(before->mutex);
            for (const Look::Reading& reading : std::as_const(before->readings))
                if (reading.document == document && reading.dictionary == dictionary) {
                    settings = reading.settings;
                    break;
                }
        }
        if (settings && hasElementsOf(*settings)) {
            // Outside the lock: the setters remember their own changes from this look.
            takeSettingsOf(*settings);
            const std::lock_guard<std::mutex> lock(before->mutex);
            for (Look::Reading& reading : before->readings)
                if (reading.settings == settings) {
                    takeOutcome(reading.result);
                    return;
                }
            forgetLook();
            makeLookShareable();
            return;
        }
    }
    ++g_readingsRead;
    // Held: reading may make the style's graphic let go of it.
    const Ref<MorvaneStyle> self(this);
    read();
    if (!before)
        return;
    makeLookShareable();
    Ref<MorvaneStyle> settings = copy();
    const std::lock_guard<std::mutex> lock(before->mutex);
    if (before->readings.size() >= kRememberedReadings)
        before->readings.removeFirst();
    before->readings.append({dictionary, document, std::move(settings), m_look});
}

namespace {
// Values as setters take them: plain values compare as such, colours by their components and
// line ends by identity (two ends of one name can differ in their definitions).
bool sameSettingValue(const QVariant& a, const QVariant& b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<Color>())
        return a.value<Color>() == b.value<Color>();
    if (a.metaType() == QMetaType::fromType<Ref<LineEnd>>())
        return a.value<Ref<LineEnd>>().get() == b.value<Ref<LineEnd>>().get();
    switch (a.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QPointF:
    case QMetaType::QRectF:
    case QMetaType::QSizeF:
        return a == b;
    default:
        return false; // not known to compare by value: never taken for the same change
    }
}
} // namespace

void MorvaneStyle::forgetLook()
{
    m_look.reset();
    m_change.reset();
}

void MorvaneStyle::settingsMayChange(const StyleElement* element)
{
    if (!m_change || m_change->element != element)
        forgetLook();
}

void MorvaneStyle::settingWillChange(const StyleElement* element, const QString& setting, const QVariant& value)
{
    // A setter that named its change before its undo step (which names none) goes on with it.
    if (setting.isNull() && m_change && m_change->element == element)
        return;
    std::shared_ptr<Look> before = std::exchange(m_look, {});
    m_change.reset();
    if (before && !setting.isNull() && value.isValid())
        m_change = std::make_unique<Change>(Change{std::move(before), element, setting, value});
}

void MorvaneStyle::settingDidChange(const StyleElement* element)
{
    const std::unique_ptr<Change> change = std::move(m_change);
    if (!change || change->element != element || m_look) {
        forgetLook();
        return;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_styles.size() && index < 0; ++i)
        if (m_styles.at(i).second.get() == element)
            index = i;
    if (index < 0)
        return;
    const std::lock_guard<std::mutex> lock(change->before->mutex);
    QList<Look::Transition>& known = change->before->transitions;
    for (Look::Transition& transition : known) {
        if (transition.element != index || transition.setting != change->setting
            || !sameSettingValue(transition.value, change->value))
            continue;
        takeOutcome(transition.result);
        return;
    }
    makeLookShareable();
    if (known.size() >= kRememberedTransitions)
        known.removeFirst();
    known.append({index, change->setting, change->value, m_look});
}

bool MorvaneStyle::hasElementsOf(const MorvaneStyle& other) const
{
    if (other.m_styles.size() != m_styles.size())
        return false;
    for (qsizetype i = 0; i < m_styles.size(); ++i) {
        const StyleElement* mine = m_styles.at(i).second.get();
        const StyleElement* theirs = other.m_styles.at(i).second.get();
        if (m_styles.at(i).first != other.m_styles.at(i).first || !mine || !theirs || typeid(*mine) != typeid(*theirs))
            return false;
    }
    return true;
}

void MorvaneStyle::takeOutcome(std::weak_ptr<Look>& outcome)
{
    if (std::shared_ptr<Look> result = outcome.lock()) {
        m_look = std::move(result);
    } else {
        makeLookShareable();
        outcome = m_look;
    }
}

void MorvaneStyle::takeSettingsOf(const MorvaneStyle& other)
{
    const Ref<MorvaneStyle> self(this);
    const auto elements = m_styles;
    for (const auto& [name, element] : elements)
        if (const StyleElement* theirs = other.styleNamed(name))
            element->takeSettingsFrom(*theirs);
}

quint64 MorvaneStyle::archivesWritten()
{
    return g_archivesWritten.load();
}

quint64 MorvaneStyle::readingsRead()
{
    return g_readingsRead.load();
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
