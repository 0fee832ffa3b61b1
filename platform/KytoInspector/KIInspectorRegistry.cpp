/*
 * Turns pane registrations into inspector objects, keeps them in groups, feeds them the objects to
 * inspect and stores or applies the layout of the groups' windows. Process-wide settings (registry
 * factory, layout version, pane classes) are separate from the registry object, so they can be set
 * before it exists; the factory has to be. Registrations come next, since layouts are applied to
 * the groups known at that moment. Data for the panes flows through reload: controller to object
 * list, to weakly held entries and insertion numbers, then through a filter to the panes. Layouts
 * flow through m_configuration, which the save and load methods share with a subclass, to and from
 * the user defaults.
 */
#include "KytoInspector/KIInspectorRegistry.h"

#include "KytoInspector/KIInspector.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorWindow.h"

#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFDictionary.h"

#include <QApplication>
#include <QScreen>

#include <limits>
#include <typeinfo>
#include <utility>

const QString KIInspectorSelectionDidChangeNotification = QStringLiteral("KIInspectorSelectionDidChangeNotification");
const QString KIInspectorGroupsKey = QStringLiteral("groups");
const QString KIInspectorInspectorsKey = QStringLiteral("inspectors");
// The texts of this key and the next one name entries in the user defaults; changing them cuts the
// program off from layouts already stored.
const QString KIInspectorWorkspacesDefaultsKey = QStringLiteral("KIInspectorWorkspaces");
const QString KIInspectorConfigurationDefaultsKey = QStringLiteral("KIInspectorConfiguration");
const QString KIInspectorVersionKey = QStringLiteral("_Version");
const QString KIInspectorGroupLayoutsKey = QStringLiteral("_Groups");

namespace {

const QString kFrameKey = QStringLiteral("Frame");
// Differs from the key below only in its capital letter: this one belongs to stored layouts, the
// other to the resource list, and neither can stand in for the other.
const QString kVisibleKey = QStringLiteral("Visible");
const QString kGroupVisibleKey = QStringLiteral("visible"); // in the resource list of panes
const QString kExpandedKey = QStringLiteral("Expanded");
constexpr qreal kDefaultWindowGap = 8;          // points between windows of the default layout
constexpr qreal kDefaultScreenInset = 20;       // points from the screen's top-right corner
constexpr int kDefaultWindowHeight = 200;       // pixels, before a window has been laid out

// Process-wide settings, main thread only.
struct RegistrySettings {
    // Read only while the registry is being made; it must answer a non-null object, because the
    // result is dereferenced.
    std::function<KIInspectorRegistry*()> factory;
    QString defaultsVersion;
    QHash<QString, KIInspectorRegistry::InspectorFactory> classes;
};

// The static inside the function is made on first call, so code that registers classes during
// static initialisation does not depend on the order in which source files are initialised.
RegistrySettings& registrySettings()
{
    static RegistrySettings instance;
    return instance;
}

} // namespace

// ---- The one registry ---------------------------------------------------------------------

KIInspectorRegistry& KIInspectorRegistry::sharedInspector()
{
    // Initialised once, on the first call. The factory and the constructor it runs must not call
    // sharedInspector themselves, directly or through keyWindowController, as that would enter
    // this initialisation again.
    static KIInspectorRegistry* registry = registrySettings().factory ? registrySettings().factory() : new KIInspectorRegistry; // lives as long as the process
    return *registry;
}

// Has an effect only before the first sharedInspector call; the registry, once made, is not
// replaced.
void KIInspectorRegistry::setSharedInspectorFactory(std::function<KIInspectorRegistry*()> factory)
{
    registrySettings().factory = std::move(factory);
}

// Must be set before layouts are saved or restored: saving writes the value current at that time,
// and restoring compares the stored value with it.
void KIInspectorRegistry::setInspectorDefaultsVersion(const QString& version)
{
    registrySettings().defaultsVersion = version;
}

QString KIInspectorRegistry::inspectorDefaultsVersion()
{
    return registrySettings().defaultsVersion;
}

KIInspectorRegistry::KIInspectorRegistry()
{
    // The notification's contents are ignored: reload without an argument looks up the controller
    // itself.
    NotificationCenter::defaultCenter().addObserver(this, KIInspectorSelectionDidChangeNotification, nullptr,
                                                    [this](const Notification&) { reload(); });
    // With no QApplication the cast gives null and focus is not followed; m_mainWindow is then
    // updated by reload alone.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(application, &QApplication::focusChanged, this, [this] { noteActiveWindow(); });
}

KIInspectorRegistry::~KIInspectorRegistry()
{
    // The observer's lambda captures this, so it has to go before the object does.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Leaves m_mainWindow as it was when the active window is of another type or there is none; that
// is what lets keyWindowController fall back on the last document window.
void KIInspectorRegistry::noteActiveWindow()
{
    if (auto* window = qobject_cast<Window*>(QApplication::activeWindow()))
        m_mainWindow = window;
}

// ---- Panes --------------------------------------------------------------------------------

void KIInspectorRegistry::registerInspectorClass(const QString& className, InspectorFactory factory)
{
    // A second registration under the same name replaces the first; panes already made are not
    // affected.
    registrySettings().classes.insert(className, std::move(factory));
}

// Groups are read before panes. In the other order, addInspector would make a missing group
// itself, titled after the pane and not visible by default, and the group's own entry would then
// be skipped.
int KIInspectorRegistry::loadRegistrations(const QVariantMap& list, const QString& bundleIdentifier)
{
    for (const QVariant& entry : arrayForKey(list, KIInspectorGroupsKey)) {
        const QVariantMap group = entry.toMap();
        const QString identifier = stringForKey(group, KIInspectorIdentifierKey);
        // A group that is already known keeps its title and visibility, so several lists can name
        // the same group and the first one decides.
        if (!identifier.isEmpty() && !groupWithIdentifier(identifier))
            addGroup(identifier, stringForKey(group, KIInspectorTitleKey), boolForKey(group, kGroupVisibleKey, false));
    }
    int made = 0;
    for (const QVariant& entry : arrayForKey(list, KIInspectorInspectorsKey))
        if (entry.typeId() == QMetaType::QVariantMap && addInspector(entry.toMap(), bundleIdentifier))
            ++made;
    return made;
}

int KIInspectorRegistry::loadRegistrationsFromFile(const QString& path, const QString& bundleIdentifier)
{
    // A file that does not give a dictionary answers 0, the same as a list from which no pane
    // could be made.
    const QVariant list = PropertyList::readFile(path);
    if (list.typeId() != QMetaType::QVariantMap)
        return 0;
    return loadRegistrations(list.toMap(), bundleIdentifier);
}

KIInspector* KIInspectorRegistry::addInspector(const QVariantMap& registration, const QString& bundleIdentifier)
{
    const auto factory = registrySettings().classes.constFind(stringForKey(registration, KIInspectorClassKey));
    if (factory == registrySettings().classes.constEnd())
        return nullptr;
    // Holds the new pane until a group takes it; on the early returns below this reference is
    // simply dropped.
    Ref<KIInspector> inspector = (*factory)();
    // reload delivers objects through the KIConcreteInspector interface, so a registered pane
    // without it could not be served.
    if (!inspector || !dynamic_cast<KIConcreteInspector*>(inspector.get()))
        return nullptr;
    if (!inspector->initWithDictionary(registration, bundleIdentifier))
        return nullptr;
    // The pointer handed back is borrowed: the group's reference keeps the pane alive.
    return addInspector(inspector) ? inspector.get() : nullptr;
}

bool KIInspectorRegistry::addInspector(const Ref<KIInspector>& inspector)
{
    // Identifiers must be unique across all groups, not just within one, because
    // m_inspectorsByIdentifier is a single table.
    if (!inspector || inspector->identifier().isEmpty() || m_inspectorsByIdentifier.contains(inspector->identifier()))
        return false;
    KIInspectorGroup* group = groupWithIdentifier(inspector->groupIdentifier());
    if (!group) {
        // A pane without a known group gets a window of its own.
        const QString identifier = inspector->groupIdentifier().isEmpty() ? inspector->identifier() : inspector->groupIdentifier();
        // Matters when the pane names no group: its own identifier may already be a group's, and
        // the pane then joins that group. Otherwise a pane "Color" without a group gets a new
        // group "Color" titled with its display name.
        group = groupWithIdentifier(identifier);
        if (!group)
            group = addGroup(identifier, inspector->displayName());
    }
    group->addInspector(inspector);
    // The table holds a plain pointer and owns nothing; it stays valid because the group just took
    // a reference.
    m_inspectorsByIdentifier.insert(inspector->identifier(), inspector.get());
    return true;
}

// For an identifier already in use the existing group is answered unchanged, and the title and
// visibility passed in are ignored.
KIInspectorGroup* KIInspectorRegistry::addGroup(const QString& identifier, const QString& title, bool visibleByDefault)
{
    if (KIInspectorGroup* existing = groupWithIdentifier(identifier))
        return existing;
    // Groups are held by pointer, so addresses given out earlier stay valid when the vector grows.
    m_groups.push_back(std::make_unique<KIInspectorGroup>(identifier, title.isEmpty() ? identifier : title));
    if (visibleByDefault)
        m_visibleByDefault.insert(identifier);
    return m_groups.back().get();
}

// The tables are cleared along with the groups because they refer to them by pointer or
// identifier. The inspected objects, their insertion numbers and m_configuration are kept.
void KIInspectorRegistry::removeAllInspectors()
{
    m_groups.clear();
    m_inspectorsByIdentifier.clear();
    m_visibleByDefault.clear();
    m_groupsHiddenByTab.clear();
}

// The list is a copy but its pointers are borrowed; they end with removeAllInspectors.
QList<KIInspectorGroup*> KIInspectorRegistry::groups() const
{
    QList<KIInspectorGroup*> all;
    for (const auto& group : m_groups)
        all.append(group.get());
    return all;
}

KIInspectorGroup* KIInspectorRegistry::groupWithIdentifier(const QString& identifier) const
{
    for (const auto& group : m_groups)
        if (group->identifier() == identifier)
            return group.get();
    return nullptr;
}

// Panes come group by group, in the order they were added within each; reload serves them in this
// order.
QList<KIInspector*> KIInspectorRegistry::inspectors() const
{
    QList<KIInspector*> all;
    for (const auto& group : m_groups)
        for (const Ref<KIInspector>& inspector : group->inspectors())
            all.append(inspector.get());
    return all;
}

KIInspector* KIInspectorRegistry::inspectorWithIdentifier(const QString& identifier) const
{
    return m_inspectorsByIdentifier.value(identifier);
}

KIInspectorGroup* KIInspectorRegistry::groupOfInspector(const KIInspector* inspector) const
{
    for (const auto& group : m_groups)
        for (const Ref<KIInspector>& member : group->inspectors())
            if (member.get() == inspector)
                return group.get();
    return nullptr;
}

// Does nothing until an implementation is installed, so forceInspectorsVisible may call it at any
// time.
KBReplaceableMethod<void()>& KIInspectorRegistry::orderFrontFontPanel()
{
    static KBReplaceableMethod<void()> method([] {});
    return method;
}

void KIInspectorRegistry::showGroup(KIInspectorGroup* group)
{
    group->window()->orderFront();
}

void KIInspectorRegistry::forceInspectorsVisible(const QSet<QString>& identifiers)
{
    for (const QString& identifier : identifiers) {
        // Tested before the lookup, so a pane registered as "Font" cannot be reached through this
        // method.
        if (identifier == QLatin1String("Font")) {
            orderFrontFontPanel()();
            continue;
        }
        KIInspector* inspector = inspectorWithIdentifier(identifier);
        KIInspectorGroup* group = inspector ? groupOfInspector(inspector) : nullptr;
        if (!group)
            continue;
        // The pane is opened before the window is ordered front; other panes of the group keep
        // their state.
        group->window()->setExpanded(identifier, true);
        showGroup(group);
    }
}

// One shown group is enough to make this a hide: with A shown and B and C hidden, the first call
// hides A and the second shows all three.
void KIInspectorRegistry::toggleAllInspectors()
{
    KIInspectorRegistry& registry = sharedInspector();
    const auto groups = registry.groups();
    const bool anyShown = std::any_of(groups.begin(), groups.end(), [](KIInspectorGroup* group) { return group->isShown(); });
    // Drops what tabShowHidePanels remembered; otherwise its next call could bring back a set from
    // before this toggle.
    registry.m_groupsHiddenByTab.clear();
    for (KIInspectorGroup* group : groups) {
        if (anyShown) {
            // window() would make a window merely to hide it.
            if (group->hasWindow())
                group->window()->orderOut();
        } else {
            registry.showGroup(group);
        }
    }
}

void KIInspectorRegistry::tabShowHidePanels()
{
    KIInspectorRegistry& registry = sharedInspector();
    QStringList shown;
    for (KIInspectorGroup* group : registry.groups())
        if (group->isShown())
            shown.append(group->identifier());
    if (!shown.isEmpty()) {
        for (const QString& identifier : shown)
            registry.groupWithIdentifier(identifier)->window()->orderOut();
        // Remembers identifiers, not pointers, so a group that is gone by the next call is passed
        // over in the lookup below.
        registry.m_groupsHiddenByTab = shown;
        return;
    }
    // Takes the remembered set and empties it in one step, so it is used for one reappearance
    // only.
    QStringList toShow = std::exchange(registry.m_groupsHiddenByTab, {});
    if (toShow.isEmpty() && !registry.m_groups.empty())
        toShow.append(registry.m_groups.front()->identifier());
    for (const QString& identifier : toShow)
        if (KIInspectorGroup* group = registry.groupWithIdentifier(identifier))
            registry.showGroup(group);
}

// ---- Inspection ---------------------------------------------------------------------------

KIInspectableController* KIInspectorRegistry::keyWindowController()
{
    QWidget* active = QApplication::activeWindow();
    auto* window = qobject_cast<Window*>(active);
    if (!window) {
        // A floating panel is active, or no window is (the application is behind another, a
        // popup menu has just gone): the document window active last is the one the panes
        // serve. Answering none would empty every pane until a window is activated again.
        KIInspectorRegistry& registry = sharedInspector();
        window = qobject_cast<Window*>(registry.m_mainWindow.data());
        // The remembered window is null once deleted; one that is merely hidden must not feed the
        // panes either.
        if (window && !window->isVisible())
            window = nullptr;
    }
    return window ? dynamic_cast<KIInspectableController*>(window->windowController()) : nullptr;
}

void KIInspectorRegistry::reload(KIInspectableController* controller)
{
    // Comes before the controller lookup, which may fall back on m_mainWindow.
    noteActiveWindow();
    if (!controller)
        controller = keyWindowController();
    // Stays empty when there is no controller or it cannot inspect; the panes are still called
    // below, with empty lists, so they let go of the previous selection.
    KIInspectedObjects objects;
    if (controller && controller->canInspect())
        controller->addInspectedObjects(objects);

    // Objects inspected before keep their place in the insertion order; new ones come after.
    QHash<const void*, quint64> order;
    // Built afresh, so objects no longer inspected lose their number. Example: A has 0, B has 1
    // and the next number is 2. Inspecting B and C keeps 1 for B and gives C 2; if A returns later
    // it gets 3 and sorts last.
    order.reserve(objects.size());
    m_inspected.clear();
    m_inspected.reserve(objects.size());
    for (KIInspectedObject& object : objects) {
        // Each object's class, read in this one pass over the objects: the panes' kind-of-class
        // tests then answer from it without reading thousands of objects again.
        if (!object.type && (object.object || object.view))
            object.type = object.object ? &typeid(*object.object) : &typeid(*object.view.data());
        m_inspected.append(Held{KFWeakRef<KFObject>(object.object.get()), object.view});
        // The KFObject address comes first and the view's address serves only without one.
        // objectsSortedByInsertionOrder casts to the same base types, since the address of a base
        // part can differ from that of the whole object.
        const void* identity = object.object ? static_cast<const void*>(object.object.get())
                                             : static_cast<const void*>(object.view.data());
        const auto before = m_insertionOrder.constFind(identity);
        order.insert(identity, before != m_insertionOrder.constEnd() ? *before : m_nextInsertion++);
    }
    // Swapped in only after the loop, because the loop looks up the old numbers.
    m_insertionOrder.swap(order);

    for (KIInspector* inspector : inspectors()) {
        auto* concrete = dynamic_cast<KIConcreteInspector*>(inspector);
        if (!concrete)
            continue;
        const KFPredicate predicate = concrete->inspectedObjectsPredicate();
        // A kind-of-class predicate is tested once per class, not once per object of a large
        // selection.
        KFClassAnswers answers;
        KIInspectedObjects accepted;
        for (const KIInspectedObject& object : std::as_const(objects)) {
            const bool matches = object.object ? predicate.evaluate(object.object.get(), answers, object.type)
                                               : predicate.evaluate(object.view.data(), answers, object.type);
            // mayInspectObject is asked only about objects the predicate turned down, so it can
            // widen what a pane accepts but not narrow it.
            if (matches || inspector->mayInspectObject(object))
                accepted.append(object);
        }
        // The hasWindow test keeps a reload from making windows for groups that have not been
        // shown.
        KIInspectorGroup* group = groupOfInspector(inspector);
        if (group && group->hasWindow() && inspector->shouldResetFirstResponderDuringUpdate()) {
            // Refreshing controls under a field being typed in would drop what was typed.
            QWidget* focus = group->window()->focusWidget();
            QWidget* content = group->window()->sectionContent(inspector->identifier());
            if (focus && content && content->isAncestorOf(focus))
                focus->clearFocus();
        }
        // Called for an empty selection too, and before applyDimming: shouldBeDimmed gets no
        // objects and has to answer from the pane's own state.
        concrete->inspectObjects(accepted);
        applyDimming(inspector, accepted);
    }
    // Sent once, after all panes are served, so a listener that calls inspectedObjects sees the
    // new set.
    emit inspectedObjectsChanged();
}

void KIInspectorRegistry::applyDimming(KIInspector* inspector, const KIInspectedObjects& accepted)
{
    KIInspectorGroup* group = groupOfInspector(inspector);
    if (!group || !group->hasWindow())
        return;
    // The answer for these particular objects wins; the general one is asked only when the pane
    // gives none, and no answer at all means not dimmed.
    std::optional<bool> dimmed = inspector->shouldBeDimmedForObjects(accepted);
    if (!dimmed)
        dimmed = inspector->shouldBeDimmed();
    group->window()->setDimmed(inspector->identifier(), dimmed.value_or(false));
}

KIInspectedObjects KIInspectorRegistry::inspectedObjects() const
{
    KIInspectedObjects objects;
    for (const Held& held : m_inspected) {
        // Takes a strong reference before testing, so the object cannot go away between the test
        // and the append.
        Ref<KFObject> object(held.object.get());
        // An entry survives while either part does; it is dropped once both are gone. The type
        // read during reload is not stored, so it is not filled in here.
        if (object || held.view)
            objects.append(KIInspectedObject{object, held.view});
    }
    return objects;
}

quint64 KIInspectorRegistry::insertionOrderOfObject(const void* object) const
{
    // Only the latest inspection is on record: an object that has left the selection answers the
    // same as one never inspected.
    return m_insertionOrder.value(object, std::numeric_limits<quint64>::max());
}

// ---- Workspaces ---------------------------------------------------------------------------

void KIInspectorRegistry::_saveConfigurations()
{
    QVariantMap layouts;
    for (KIInspectorGroup* group : groups()) {
        QVariantMap layout;
        // A group whose window was never made stores its visibility only; saving does not make
        // windows.
        if (group->hasWindow()) {
            KIInspectorWindow* window = group->window();
            layout.insert(kFrameKey, stringFromRect(QRectF(window->geometry())));
            layout.insert(kExpandedKey, window->expandedIdentifiers());
        }
        layout.insert(kVisibleKey, group->isShown());
        layouts.insert(group->identifier(), layout);
    }
    // Replaces the whole table of groups, so groups no longer registered drop out, while other
    // entries in m_configuration stay.
    m_configuration.insert(KIInspectorGroupLayoutsKey, layouts);
    m_configuration.insert(KIInspectorVersionKey, inspectorDefaultsVersion());
}

// Walks the registered groups, not the stored ones: a stored layout without a group is ignored,
// and a group without a stored layout keeps its window as it is.
void KIInspectorRegistry::_loadConfigurations()
{
    const QVariantMap layouts = dictionaryForKey(m_configuration, KIInspectorGroupLayoutsKey);
    for (KIInspectorGroup* group : groups()) {
        if (!layouts.contains(group->identifier()))
            continue;
        const QVariantMap layout = dictionaryForKey(layouts, group->identifier());
        KIInspectorWindow* window = group->window();
        const QStringList expanded = layout.value(kExpandedKey).toStringList();
        // Sets every pane of the group either way, so a pane that is open now but not listed is
        // closed.
        for (const Ref<KIInspector>& inspector : group->inspectors())
            window->setExpanded(inspector->identifier(), expanded.contains(inspector->identifier()));
        // A layout without visibility places the windows and leaves them as they are.
        if (const std::optional<bool> visible = booleanForKey(layout, kVisibleKey)) {
            if (*visible)
                window->orderFront();
            else
                window->orderOut();
        }
        // The frame last: opening and closing panes above fitted the window to them.
        const QRect frame = rectFromString(stringForKey(layout, kFrameKey)).toAlignedRect();
        // A frame without a positive size is not applied; the window then stays where it is.
        if (frame.width() > 0 && frame.height() > 0)
            window->setGeometry(frame);
    }
}

QVariantMap KIInspectorRegistry::defaultConfiguration()
{
    QPointF topLeft;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // QRect::right() is the last column inside the rectangle. For an available area of 1920
        // columns starting at 0,0 this gives x = 1919 - 20 - 260 = 1639 and y = 20. Without a
        // screen the point stays at 0,0.
        topLeft = QPointF(available.right() - kDefaultScreenInset - 260, available.top() + kDefaultScreenInset);
    }
    topLeft = adjustTopLeftDefaultPositioningPoint(topLeft);
    QVariantMap layouts;
    // Runs down the column of windows. Starting at 20 with heights 200 and 150, the windows begin
    // at 20, 20 + 200 + 8 = 228 and 228 + 150 + 8 = 386.
    qreal y = topLeft.y();
    for (KIInspectorGroup* group : groups()) {
        // Makes the window of every group, hidden ones included, because its size is needed to
        // place the next.
        KIInspectorWindow* window = group->window();
        QStringList expanded;
        if (!group->inspectors().isEmpty())
            expanded.append(group->inspectors().first()->identifier());
        const QSize size = window->sizeHint().isValid() ? window->sizeHint() : QSize(window->minimumWidth(), kDefaultWindowHeight);
        QVariantMap layout;
        layout.insert(kFrameKey, stringFromRect(QRectF(QPointF(topLeft.x(), y), QSizeF(size))));
        layout.insert(kVisibleKey, isVisibleByDefault(group->identifier()));
        layout.insert(kExpandedKey, expanded);
        layouts.insert(group->identifier(), layout);
        // Every group gets a place of its own, shown by default or not: Show All must not pile
        // the hidden ones onto the shown ones.
        y += size.height() + kDefaultWindowGap;
    }
    QVariantMap configuration;
    configuration.insert(KIInspectorGroupLayoutsKey, layouts);
    configuration.insert(KIInspectorVersionKey, inspectorDefaultsVersion());
    return configuration;
}

void KIInspectorRegistry::switchToDefault()
{
    // Replaces the whole configuration with the group layouts and the version, so a subclass's
    // _loadConfigurations finds none of its own entries here.
    m_configuration = defaultConfiguration();
    _loadConfigurations();
}

void KIInspectorRegistry::placeWindowsByDefault()
{
    QVariantMap configuration = defaultConfiguration();
    QVariantMap layouts = dictionaryForKey(configuration, KIInspectorGroupLayoutsKey);
    for (auto it = layouts.begin(); it != layouts.end(); ++it) {
        QVariantMap layout = it.value().toMap();
        // _loadConfigurations shows or hides a window only when this key is present.
        layout.remove(kVisibleKey);
        // layout is a copy, so the change has to be written back.
        it.value() = layout;
    }
    configuration.insert(KIInspectorGroupLayoutsKey, layouts);
    m_configuration = configuration;
    _loadConfigurations();
}

// Answers the point unchanged; a subclass overrides it to move the whole column of windows.
QPointF KIInspectorRegistry::adjustTopLeftDefaultPositioningPoint(QPointF proposed)
{
    return proposed;
}

void KIInspectorRegistry::saveWorkspace(const QString& name)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The stored layout is the starting point, so that entries the subclass writes only when it
    // has them keep what they held.
    QVariantMap workspaces = defaults.objectForKey(KIInspectorWorkspacesDefaultsKey).toMap();
    m_configuration = dictionaryForKey(workspaces, name);
    _saveConfigurations();
    // The full table was read above and goes back whole, so the other workspaces are kept.
    workspaces.insert(name, m_configuration);
    defaults.setObject(workspaces, KIInspectorWorkspacesDefaultsKey);
}

bool KIInspectorRegistry::restoreWorkspace(const QString& name)
{
    const QVariantMap workspaces = UserDefaults::standardUserDefaults().objectForKey(KIInspectorWorkspacesDefaultsKey).toMap();
    const QVariantMap stored = dictionaryForKey(workspaces, name);
    // Checked before m_configuration is touched, so a refused restore leaves both it and the
    // windows as they were.
    if (stored.isEmpty() || stringForKey(stored, KIInspectorVersionKey) != inspectorDefaultsVersion())
        return false;
    m_configuration = stored;
    _loadConfigurations();
    return true;
}

void KIInspectorRegistry::deleteWorkspace(const QString& name)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QVariantMap workspaces = defaults.objectForKey(KIInspectorWorkspacesDefaultsKey).toMap();
    // Writes only when something was removed. The windows on screen and m_configuration stay as
    // they are, even if they came from this workspace.
    if (workspaces.remove(name))
        defaults.setObject(workspaces, KIInspectorWorkspacesDefaultsKey);
}

QStringList KIInspectorRegistry::workspaceNames() const
{
    // The names come from the keys of a QVariantMap, so they are sorted by text, not by when they
    // were saved.
    return UserDefaults::standardUserDefaults().objectForKey(KIInspectorWorkspacesDefaultsKey).toMap().keys();
}

void KIInspectorRegistry::saveCurrentConfiguration()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Starts from the stored layout for the same reason as saveWorkspace: entries that are not
    // rewritten keep their values.
    m_configuration = defaults.objectForKey(KIInspectorConfigurationDefaultsKey).toMap();
    _saveConfigurations();
    defaults.setObject(m_configuration, KIInspectorConfigurationDefaultsKey);
}

bool KIInspectorRegistry::restoreCurrentConfiguration()
{
    const QVariantMap stored = UserDefaults::standardUserDefaults().objectForKey(KIInspectorConfigurationDefaultsKey).toMap();
    // The same test as in restoreWorkspace, applied to the one unnamed layout, which is stored
    // apart from the workspaces.
    if (stored.isEmpty() || stringForKey(stored, KIInspectorVersionKey) != inspectorDefaultsVersion())
        return false;
    m_configuration = stored;
    _loadConfigurations();
    return true;
}
