/*
 * Holds a canvas's layout settings and rank constraints and converts them to and from property
 * lists. A setter does nothing on an equal value; otherwise it registers the inverse call for
 * undo, stores the value and, except for auto layout and the engine name, notifies the model.
 * Loading settings goes through the same setters, while rank constraints arrive as graphic IDs and
 * stay unresolved until restoreRankInfoWithGraphics is given the graphics. The makeGraphics
 * methods clear a graphic's old constraints before adding new ones.
 */
#include "layout/LayoutInfo.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFDictionary.h"

#include <algorithm>
#include <cmath>

namespace {

const QString LayoutTypeKey = QStringLiteral("LayoutType");
const QString LineLengthKey = QStringLiteral("LineLength");
const QString HierarchicalOrientationKey = QStringLiteral("HierarchicalOrientation");
// Only read, never written here: when present in an archive it takes the place of
// HierarchicalOrientation.
const QString OrientationKey = QStringLiteral("Orientation");
const QString IsDirectedKey = QStringLiteral("IsDirected");
const QString LayoutEngineKey = QStringLiteral("layoutEngine");
const QString AutoLayoutKey = QStringLiteral("AutoLayout");
const QString AutoStyleKey = QStringLiteral("AutoStyle");
const QString PreserveSizesKey = QStringLiteral("PreserveSizes");
const QString AnimateKey = QStringLiteral("Animate");
const QString RankInfoKey = QStringLiteral("RankInfo");
const QString MinKey = QStringLiteral("Min");
const QString MaxKey = QStringLiteral("Max");
const QString SameKey = QStringLiteral("Same");
constexpr int kDefaultOrientation = 1;

struct EngineParameter {
    QString key;
    bool isFlag;
    // The default is a float for flags as well, where any value but 0 means true.
    float defaultValue;
};

// The archive writes them in this order; the overlap flags are booleans, the rest numbers.
const QList<EngineParameter>& engineParameters()
{
    static const QList<EngineParameter> parameters = {
        {QStringLiteral("neatoSeparation"), false, 0.1f}, {QStringLiteral("neatoOverlap"), true, 1},
        {QStringLiteral("circoMinDist"), false, 18},      {QStringLiteral("circoSeparation"), false, 0.1f},
        {QStringLiteral("circoOverlap"), true, 1},        {QStringLiteral("twopiRankSep"), false, 72},
        {QStringLiteral("dotRankSep"), false, 0.5f},      {QStringLiteral("dotNodeSep"), false, 0.25f},
        {QStringLiteral("neatoLineLength"), false, 2},    {QStringLiteral("twopiSeparation"), false, 0.1f},
        {QStringLiteral("twopiOverlap"), true, 1},
    };
    return parameters;
}

const EngineParameter* parameterForKey(const QString& key)
{
    for (const EngineParameter& parameter : engineParameters())
        if (parameter.key == key)
            return &parameter;
    return nullptr;
}

// Booleans box as booleans, numbers as 32-bit floats widened: the archive's precision.
QVariant boxed(const EngineParameter& parameter, const QVariant& value)
{
    if (parameter.isFlag)
        return QVariant(value.toBool());
    return QVariant(double(value.toFloat()));
}

// Compares pointers, not unique IDs: the same object must be in the list.
bool holds(const QList<Ref<Graphic>>& list, const Graphic* graphic)
{
    return std::any_of(list.begin(), list.end(), [graphic](const Ref<Graphic>& g) { return g.get() == graphic; });
}

// Order counts: the groups A, B and B, A are different. removeRankGroup relies on this to find the
// group it was given.
bool sameGroup(const QList<Ref<Graphic>>& a, const QList<Ref<Graphic>>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].get() != b[i].get())
            return false;
    return true;
}

bool liesOnCanvas(const Graphic* graphic)
{
    KMLayer* layer = graphic->layer();
    return layer && layer->model();
}

// Graphics that are on no canvas are left out, so a deleted graphic still held by a rank list is
// not archived.
QVariantList idsOf(const QList<Ref<Graphic>>& graphics)
{
    QVariantList ids;
    for (const Ref<Graphic>& graphic : graphics)
        if (liesOnCanvas(graphic.get()))
            ids.append(qint64(graphic->uniqueID()));
    return ids;
}

} // namespace

LayoutInfo::LayoutInfo(KMModel* model) : m_model(model)
{
    // What loading an empty archive gives, set directly: nothing to undo or announce yet.
    for (const EngineParameter& parameter : engineParameters())
        m_engineParameters.insert(parameter.key, boxed(parameter, QVariant(double(parameter.defaultValue))));
}

LayoutInfo::~LayoutInfo() = default;

// ---- Undo and notification ------------------------------------------------------------------

void LayoutInfo::prepareUndo() const
{
    if (m_model)
        if (GraphDocument* doc = m_model->document())
            doc->prepareUndoToDisplayTheActiveDocument();
}

// Without a model or an undo manager the inverse is dropped and the change simply cannot be
// undone.
void LayoutInfo::registerUndo(std::function<void()> inverse) const
{
    if (!m_model)
        return;
    if (UndoManager* undo = m_model->undoManager())
        undo->registerUndoWithTarget(this, std::move(inverse));
}

void LayoutInfo::announce() const
{
    if (m_model)
        m_model->postModelChangeNotification();
}

// The setter passed in must be the one for the field, since undo calls it with the old value. That
// call comes through here again and registers its own inverse, which is what makes redo work.
template <typename T>
void LayoutInfo::change(T LayoutInfo::*field, T value, void (LayoutInfo::*setter)(T), bool notify)
{
    if (this->*field == value)
        return;
    prepareUndo();
    // The old value is copied into the closure before the field is overwritten, and the Ref keeps
    // this object alive for as long as the undo manager holds the closure.
    registerUndo([self = Ref<LayoutInfo>(this), setter, old = this->*field] { ((*self).*setter)(old); });
    this->*field = value;
    if (notify)
        announce();
}

// ---- Settings -------------------------------------------------------------------------------

void LayoutInfo::setLayoutTarget(int target) { change(&LayoutInfo::m_layoutTarget, target, &LayoutInfo::setLayoutTarget, true); }
void LayoutInfo::setLayoutType(int type) { change(&LayoutInfo::m_layoutType, type, &LayoutInfo::setLayoutType, true); }
void LayoutInfo::setHierarchicalOrientation(int orientation)
{
    change(&LayoutInfo::m_hierarchicalOrientation, orientation, &LayoutInfo::setHierarchicalOrientation, true);
}
void LayoutInfo::setIsDirected(bool directed) { change(&LayoutInfo::m_isDirected, directed, &LayoutInfo::setIsDirected, true); }
void LayoutInfo::setLineLengthConstant(float constant)
{
    change(&LayoutInfo::m_lineLengthConstant, constant, &LayoutInfo::setLineLengthConstant, true);
}
// A value of 1 is stored as 0, so 1 never reaches the field through this setter; other values are
// kept as they are. No notification is posted.
void LayoutInfo::setAutoLayout(int autoLayout)
{
    change(&LayoutInfo::m_autoLayout, autoLayout == 1 ? 0 : autoLayout, &LayoutInfo::setAutoLayout, false);
}
void LayoutInfo::setAutoStyle(bool autoStyle) { change(&LayoutInfo::m_autoStyle, autoStyle, &LayoutInfo::setAutoStyle, true); }
void LayoutInfo::setAutoApplyStyleOnly(bool only)
{
    change(&LayoutInfo::m_autoApplyStyleOnly, only, &LayoutInfo::setAutoApplyStyleOnly, true);
}

// A name that was set wins over the layout type. Without one, type 0 gives neato and type 1 gives
// dot; other types give an empty name, which addLayoutAttributes leaves out.
QString LayoutInfo::layoutEngine() const
{
    if (!m_layoutEngine.isEmpty())
        return m_layoutEngine;
    if (m_layoutType == 0)
        return QStringLiteral("neato");
    if (m_layoutType == 1)
        return QStringLiteral("dot");
    return QString();
}

// Changes only the stored name, which may be empty to fall back on the layout type. Posts no
// notification.
void LayoutInfo::setLayoutEngine(const QString& engine)
{
    if (engine == m_layoutEngine)
        return;
    prepareUndo();
    registerUndo([self = Ref<LayoutInfo>(this), old = m_layoutEngine] { self->setLayoutEngine(old); });
    m_layoutEngine = engine;
}

QString LayoutInfo::neatoModel() const
{
    return m_neatoModel.isEmpty() ? QStringLiteral("shortpath") : m_neatoModel;
}

// Built once, in the archive's order, from the same table that decides which keys setValue
// accepts.
const QStringList& LayoutInfo::engineParameterKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const EngineParameter& parameter : engineParameters())
            list.append(parameter.key);
        return list;
    }();
    return keys;
}

bool LayoutInfo::isEngineParameterKey(const QString& key)
{
    return parameterForKey(key) != nullptr;
}

QVariant LayoutInfo::valueForKey(const QString& key) const
{
    if (!parameterForKey(key))
        return QVariant();
    return m_engineParameters.value(key);
}

// Unknown keys, invalid values and, for numbers, infinities and NaN are ignored: nothing is
// stored, registered for undo or announced.
void LayoutInfo::setValue(const QVariant& value, const QString& key)
{
    const EngineParameter* parameter = parameterForKey(key);
    if (!parameter || !value.isValid())
        return;
    if (!parameter->isFlag && !std::isfinite(value.toFloat()))
        return;
    const QVariant current = m_engineParameters.value(key);
    // Boxed before comparing, so that a double 0.1 and the stored float 0.1 widened to double
    // count as the same value and make no undo entry.
    const QVariant next = boxed(*parameter, value);
    if (current == next)
        return;
    // With no earlier value there is nothing to go back to: an inverse call with an invalid value
    // would be ignored by this method.
    if (current.isValid())
        registerUndo([self = Ref<LayoutInfo>(this), current, key] { self->setValue(current, key); });
    m_engineParameters.insert(key, next);
    announce();
}

// ---- Archive --------------------------------------------------------------------------------

void LayoutInfo::addLayoutAttributes(QVariantMap& d) const
{
    // A type or orientation at its default is left out. applyLayoutAttributes fills in the same
    // defaults for missing keys, so the two methods must agree on them.
    if (m_layoutType != defaultLayoutType())
        d.insert(LayoutTypeKey, qint64(m_layoutType));
    setFloatValue(d, m_lineLengthConstant, LineLengthKey, defaultLineLengthConstant());
    if (m_hierarchicalOrientation != kDefaultOrientation)
        d.insert(HierarchicalOrientationKey, qint64(m_hierarchicalOrientation));
    setBoolValue(d, m_isDirected, IsDirectedKey, false);
    for (const EngineParameter& parameter : engineParameters()) {
        const QVariant value = m_engineParameters.value(parameter.key);
        if (parameter.isFlag)
            setBoolValue(d, value.toBool(), parameter.key, parameter.defaultValue != 0);
        else
            setFloatValue(d, value.toFloat(), parameter.key, parameter.defaultValue);
    }
    // The resolved name is written, not the stored one: type 1 with no engine set archives dot,
    // and whoever reads it back then holds dot as an explicit name.
    const QString engine = layoutEngine();
    if (!engine.isEmpty())
        d.insert(LayoutEngineKey, engine);
}

// Each value goes through its setter, so every setting that really changes can be undone. A
// missing key resets its setting to the default, except the engine name, which then stays as it
// was.
void LayoutInfo::applyLayoutAttributes(const QVariantMap& d)
{
    setLayoutType(intForKey(d, LayoutTypeKey, defaultLayoutType()));
    // A number that is not finite would reach the layout program as "inf" or "nan", which it
    // refuses only after it has started: such a setting keeps its default.
    if (const float lineLength = floatForKey(d, LineLengthKey, defaultLineLengthConstant()); std::isfinite(lineLength))
        setLineLengthConstant(lineLength);
    if (d.contains(OrientationKey)) {
        // Only the string YES means top to bottom, orientation 1. Any other content, a boolean
        // true included, gives 0.
        const QVariant legacy = d.value(OrientationKey);
        const bool topToBottom = legacy.typeId() == QMetaType::QString && legacy.toString() == QLatin1String("YES");
        setHierarchicalOrientation(topToBottom ? 1 : 0);
    } else {
        setHierarchicalOrientation(intForKey(d, HierarchicalOrientationKey, kDefaultOrientation));
    }
    setIsDirected(boolForKey(d, IsDirectedKey, false));
    for (const EngineParameter& parameter : engineParameters()) {
        if (parameter.isFlag)
            setValue(QVariant(boolForKey(d, parameter.key, parameter.defaultValue != 0)), parameter.key);
        else
            setValue(QVariant(double(floatForKey(d, parameter.key, parameter.defaultValue))), parameter.key);
    }
    if (const QVariant engine = d.value(LayoutEngineKey); engine.typeId() == QMetaType::QString)
        setLayoutEngine(engine.toString());
}

// Copies by way of the archive form, so just what addLayoutAttributes writes is carried over. Auto
// layout, the style flags, the layout target and the rank constraints of this object are
// untouched.
void LayoutInfo::copyLayoutAttributes(const LayoutInfo* other)
{
    if (!other)
        return;
    QVariantMap scratch;
    other->addLayoutAttributes(scratch);
    applyLayoutAttributes(scratch);
}

// Until the loaded IDs have been matched to graphics they are returned as they came, so saving
// before restoreRankInfoWithGraphics does not lose them. After that the lists are built from the
// live groups, with empty ones left out.
QVariantMap LayoutInfo::rankInfoArchive() const
{
    if (m_hasArchivedRankInfo)
        return m_archivedRankInfo;
    QVariantMap info;
    if (const QVariantList min = idsOf(m_minRankGroup); !min.isEmpty())
        info.insert(MinKey, min);
    if (const QVariantList max = idsOf(m_maxRankGroup); !max.isEmpty())
        info.insert(MaxKey, max);
    QVariantList same;
    for (const QList<Ref<Graphic>>& group : m_rankGroups)
        if (const QVariantList ids = idsOf(group); !ids.isEmpty())
            same.append(QVariant(ids));
    if (!same.isEmpty())
        info.insert(SameKey, same);
    return info;
}

QVariantMap LayoutInfo::propertyListRepresentation() const
{
    QVariantMap d;
    addLayoutAttributes(d);
    if (m_autoLayout != 0)
        d.insert(AutoLayoutKey, qint64(m_autoLayout));
    if (!m_autoStyle)
        d.insert(AutoStyleKey, QStringLiteral("NO"));
    if (m_autoApplyStyleOnly)
        d.insert(PreserveSizesKey, QStringLiteral("YES"));
    // Written as NO whatever the settings are; loading does not read it.
    d.insert(AnimateKey, QStringLiteral("NO"));
    if (const QVariantMap rankInfo = rankInfoArchive(); !rankInfo.isEmpty())
        d.insert(RankInfoKey, rankInfo);
    return d;
}

// Rank information is only stored here, as IDs; restoreRankInfoWithGraphics must follow once the
// graphics exist. Without a RankInfo map in the archive, any rank information already held is left
// alone.
void LayoutInfo::loadPropertyListRepresentation(const QVariantMap& d)
{
    applyLayoutAttributes(d);
    setAutoLayout(intForKey(d, AutoLayoutKey, defaultAutoLayout()));
    setAutoStyle(boolForKey(d, AutoStyleKey, defaultAutoStyle()));
    setAutoApplyStyleOnly(boolForKey(d, PreserveSizesKey, defaultAutoApplyStyleOnly()));
    if (const QVariant rankInfo = d.value(RankInfoKey); rankInfo.typeId() == QMetaType::QVariantMap) {
        m_archivedRankInfo = rankInfo.toMap();
        m_hasArchivedRankInfo = true;
    }
    // Set directly, so the reset makes no undo entry and no announcement.
    m_layoutTarget = 0;
}

// Works once per load: the archived map is cleared at the end, and a second call returns at once.
// Graphics are appended straight to the lists, without undo or notification, as this completes
// loading rather than an edit.
void LayoutInfo::restoreRankInfoWithGraphics(const QList<Graphic*>& graphics)
{
    if (!m_hasArchivedRankInfo)
        return;
    // Gives an empty list for anything but a list, and skips entries that are not integers instead
    // of rejecting the whole list.
    const auto idNumbers = [](const QVariant& value) {
        QList<int> ids;
        if (value.typeId() != QMetaType::QVariantList)
            return ids;
        for (const QVariant& number : value.toList())
            if (number.typeId() == QMetaType::LongLong || number.typeId() == QMetaType::Int)
                ids.append(number.toInt());
        return ids;
    };
    for (int id : idNumbers(m_archivedRankInfo.value(MinKey)))
        if (Graphic* graphic = graphicWithID(id, graphics))
            m_minRankGroup.append(Ref<Graphic>(graphic));
    for (int id : idNumbers(m_archivedRankInfo.value(MaxKey)))
        if (Graphic* graphic = graphicWithID(id, graphics))
            m_maxRankGroup.append(Ref<Graphic>(graphic));
    if (const QVariant same = m_archivedRankInfo.value(SameKey); same.typeId() == QMetaType::QVariantList) {
        for (const QVariant& inner : same.toList()) {
            const QList<int> ids = idNumbers(inner);
            // A group needs two members, both in the archive and after lookup. IDs 4, 7 and 9 with
            // 9 missing restore a group of 4 and 7; with 7 missing as well, no group is made.
            if (ids.size() <= 1)
                continue;
            QList<Ref<Graphic>> group;
            for (int id : ids)
                if (Graphic* graphic = graphicWithID(id, graphics))
                    group.append(Ref<Graphic>(graphic));
            if (group.size() > 1)
                m_rankGroups.append(group);
        }
    }
    // From here on rankInfoArchive builds its answer from the live lists.
    m_archivedRankInfo.clear();
    m_hasArchivedRankInfo = false;
}

// The first match wins, null entries are skipped, and null is returned when no graphic has the ID.
Graphic* LayoutInfo::graphicWithID(int uniqueID, const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics)
        if (graphic && graphic->uniqueID() == uniqueID)
            return graphic;
    return nullptr;
}

// ---- Rank constraints -----------------------------------------------------------------------

void LayoutInfo::changeRankGraphic(QList<Ref<Graphic>> LayoutInfo::*list, const Ref<Graphic>& graphic, bool add)
{
    // Already in the wanted state, so there is nothing to do. This also keeps a graphic from being
    // listed twice.
    if (holds(this->*list, graphic.get()) == add)
        return;
    prepareUndo();
    // The inverse is this same method with add flipped, on the same list. Its Ref keeps the
    // graphic alive even after the list has let go of it.
    registerUndo([self = Ref<LayoutInfo>(this), list, graphic, add] { self->changeRankGraphic(list, graphic, !add); });
    if (add)
        (this->*list).append(graphic);
    else
        (this->*list).removeIf([&](const Ref<Graphic>& g) { return g.get() == graphic.get(); });
    announce();
}

void LayoutInfo::addMinRankGraphic(const Ref<Graphic>& graphic) { changeRankGraphic(&LayoutInfo::m_minRankGroup, graphic, true); }
void LayoutInfo::removeMinRankGraphic(const Ref<Graphic>& graphic) { changeRankGraphic(&LayoutInfo::m_minRankGroup, graphic, false); }
void LayoutInfo::addMaxRankGraphic(const Ref<Graphic>& graphic) { changeRankGraphic(&LayoutInfo::m_maxRankGroup, graphic, true); }
void LayoutInfo::removeMaxRankGraphic(const Ref<Graphic>& graphic) { changeRankGraphic(&LayoutInfo::m_maxRankGroup, graphic, false); }

// Appends without looking for an equal group. Undoing a removal comes through here too, so a group
// brought back goes to the end and the index rankForGraphic reports for it may differ from before.
void LayoutInfo::addRankGroup(const QList<Ref<Graphic>>& group)
{
    prepareUndo();
    registerUndo([self = Ref<LayoutInfo>(this), group] { self->removeRankGroup(group); });
    m_rankGroups.append(group);
    announce();
}

// Removes the first group with the same graphics in the same order. When there is none, nothing is
// registered or announced.
void LayoutInfo::removeRankGroup(const QList<Ref<Graphic>>& group)
{
    const auto it = std::find_if(m_rankGroups.begin(), m_rankGroups.end(),
                                 [&](const QList<Ref<Graphic>>& g) { return sameGroup(g, group); });
    if (it == m_rankGroups.end())
        return;
    prepareUndo();
    registerUndo([self = Ref<LayoutInfo>(this), group] { self->addRankGroup(group); });
    m_rankGroups.erase(it);
    announce();
}

// Takes the graphic out of every constraint: same-rank groups first, then the minimum and maximum
// lists. Each removal registers its own inverse.
void LayoutInfo::clearRankForGraphic(Graphic* graphic)
{
    if (!graphic)
        return;
    // Keeps the graphic alive while the lists drop their references to it.
    const Ref<Graphic> held(graphic);
    // Runs from the end, because removing group i shifts only later groups and the shortened one
    // is appended at the end. It no longer holds the graphic, so it need not be visited.
    for (qsizetype i = m_rankGroups.size(); i-- > 0;) {
        if (i >= m_rankGroups.size() || !holds(m_rankGroups[i], graphic))
            continue;
        // A copy, since removeRankGroup erases the list element that a reference would point to.
        const QList<Ref<Graphic>> group = m_rankGroups[i];
        // Clearing B from A, B, C replaces the group by A, C. Clearing B from A, B removes the
        // group, as one graphic alone has nothing to share a rank with.
        if (group.size() > 2) {
            QList<Ref<Graphic>> rest = group;
            rest.removeIf([graphic](const Ref<Graphic>& g) { return g.get() == graphic; });
            removeRankGroup(group);
            addRankGroup(rest);
        } else {
            removeRankGroup(group);
        }
    }
    removeMinRankGraphic(held);
    removeMaxRankGraphic(held);
}

// Clearing first means that a graphic is not left in the maximum list or in a same-rank group
// while also being in the minimum list.
void LayoutInfo::makeGraphicsMinRank(const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        clearRankForGraphic(graphic);
        addMinRankGraphic(Ref<Graphic>(graphic));
    }
}

void LayoutInfo::makeGraphicsMaxRank(const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        clearRankForGraphic(graphic);
        addMaxRankGraphic(Ref<Graphic>(graphic));
    }
}

// Clearing may shorten or remove older groups, so a graphic moves from its old group into the new
// one. The new group is added once, after the loop, in the order given.
void LayoutInfo::makeGraphicsSameRank(const QList<Graphic*>& graphics)
{
    QList<Ref<Graphic>> group;
    for (Graphic* graphic : graphics) {
        clearRankForGraphic(graphic);
        group.append(Ref<Graphic>(graphic));
    }
    addRankGroup(group);
}

void LayoutInfo::makeGraphicsAnyRank(const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics)
        clearRankForGraphic(graphic);
}

// Returns the index of the first same-rank group holding the graphic, from 0 up, or -2 for
// minimum, -1 for maximum and -3 for no constraint. Groups are checked first, so they win over the
// other lists.
int LayoutInfo::rankForGraphic(const Graphic* graphic) const
{
    for (qsizetype i = 0; i < m_rankGroups.size(); ++i)
        if (holds(m_rankGroups[i], graphic))
            return int(i);
    if (holds(m_minRankGroup, graphic))
        return -2;
    if (holds(m_maxRankGroup, graphic))
        return -1;
    return -3;
}
