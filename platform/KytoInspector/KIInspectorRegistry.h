#pragma once
// The one registry of the inspectors: it makes the panes from their registrations, keeps them in
// groups with a floating window each, and on every inspector-selection notification asks the key
// window's controller for the objects to inspect and hands each pane those it accepts. It keeps
// the layout of the windows as workspaces in the user defaults; a subclass adds entries of its
// own to every stored layout (_saveConfigurations, _loadConfigurations).
#include "KytoInspector/KIInspectableController.h"

#include "KytoBase/KBDidLoad.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>

class KIInspector;
class KIInspectorGroup;
class KIInspectableController;


// Keys of the resource list of panes and of the stored layouts.
extern const QString KIInspectorGroupsKey;         // "groups": [{identifier, title, visible}]
extern const QString KIInspectorInspectorsKey;     // "inspectors": [registration]
extern const QString KIInspectorWorkspacesDefaultsKey;    // "KIInspectorWorkspaces"
extern const QString KIInspectorConfigurationDefaultsKey; // "KIInspectorConfiguration"
extern const QString KIInspectorVersionKey;        // "_Version"
extern const QString KIInspectorGroupLayoutsKey;   // "_Groups"

class KIInspectorRegistry : public QObject {
    Q_OBJECT
public:
    // The one registry, made on first use through the factory set before (the application's
    // subclass), else of this class.
    static KIInspectorRegistry& sharedInspector();
    static void setSharedInspectorFactory(std::function<KIInspectorRegistry*()> factory);

    // The version stored layouts carry; a layout of another version is not applied.
    static void setInspectorDefaultsVersion(const QString& version);
    static QString inspectorDefaultsVersion();
    // Hides every shown inspector window, or shows every group when none is shown.
    static void toggleAllInspectors();
    // Hides the shown inspector windows; the next call brings back those (the first group when
    // there were none).
    static void tabShowHidePanels();

    // ---- Panes ------------------------------------------------------------------------------
    using InspectorFactory = std::function<Ref<KIInspector>()>;
    // The pane classes registrations may name under "class".
    static void registerInspectorClass(const QString& className, InspectorFactory factory);
    // Reads a resource list of panes; answers the number of panes made. Registrations without a
    // known class or an identifier, or with an identifier already taken, are skipped.
    int loadRegistrations(const QVariantMap& list, const QString& bundleIdentifier);
    int loadRegistrationsFromFile(const QString& path, const QString& bundleIdentifier);
    // Makes one pane and adds it to its group (made as needed); null when it cannot be made.
    KIInspector* addInspector(const QVariantMap& registration, const QString& bundleIdentifier);
    // Adds a pane made by the caller; false when its identifier is taken.
    bool addInspector(const Ref<KIInspector>& inspector);
    KIInspectorGroup* addGroup(const QString& identifier, const QString& title, bool visibleByDefault = false);
    // Takes every pane and group away (their windows close).
    void removeAllInspectors();

    QList<KIInspectorGroup*> groups() const;
    KIInspectorGroup* groupWithIdentifier(const QString& identifier) const;
    QList<KIInspector*> inspectors() const;
    KIInspector* inspectorWithIdentifier(const QString& identifier) const;
    KIInspectorGroup* groupOfInspector(const KIInspector* inspector) const;
    // Shows the windows of the named panes with the panes open; "Font" brings up the font panel.
    void forceInspectorsVisible(const QSet<QString>& identifiers);
    // Brings up the font panel; the application installs what does it.
    static KBReplaceableMethod<void()>& orderFrontFontPanel();

    // ---- Inspection -------------------------------------------------------------------------
    // Asks the controller (none: the key window's) for the objects to inspect and hands each pane
    // those it accepts.
    void reload(KIInspectableController* controller = nullptr);
    // The controller of the key window when it is a source of inspected objects. While a floating
    // panel (an inspector, the colour panel) or no window at all is active, the document window
    // that was active last stands in while it is shown.
    static KIInspectableController* keyWindowController();
    // The inspected objects still there, in order.
    KIInspectedObjects inspectedObjects() const;
    KIInspectedObjects inspectionSet() const { return inspectedObjects(); }
    template <typename T>
    QList<T*> inspectedObjectsOfClass() const
    {
        QList<T*> found;
        for (const KIInspectedObject& object : inspectedObjects())
            if (T* typed = object.as<T>())
                found.append(typed);
        return found;
    }
    // When the object entered the inspection (earlier first); objects never inspected answer the
    // largest value.
    quint64 insertionOrderOfObject(const void* object) const;
    // Orders objects by when they entered the inspection; the order among objects that entered
    // together (or were never inspected) is kept.
    template <typename T>
    QList<T*> objectsSortedByInsertionOrder(QList<T*> objects) const
    {
        // Objects are known by the address of their KFObject or QObject part.
        const auto identity = [](const T* object) -> const void* {
            if constexpr (std::is_base_of_v<KFObject, T>)
                return static_cast<const KFObject*>(object);
            else if constexpr (std::is_base_of_v<QObject, T>)
                return static_cast<const QObject*>(object);
            else
                return object;
        };
        std::stable_sort(objects.begin(), objects.end(), [this, &identity](const T* a, const T* b) {
            return insertionOrderOfObject(identity(a)) < insertionOrderOfObject(identity(b));
        });
        return objects;
    }

    // ---- Workspaces -------------------------------------------------------------------------
    // The layout being stored or restored; subclasses add and read their entries in it.
    QVariantMap& configuration() { return m_configuration; }
    // Stores the current layout under name (replacing one of that name).
    void saveWorkspace(const QString& name);
    // Applies the layout stored under name; false when there is none of this version.
    bool restoreWorkspace(const QString& name);
    void deleteWorkspace(const QString& name);
    QStringList workspaceNames() const;
    // The current layout, kept in the user defaults across runs; restoring answers false (and
    // changes nothing) when none of this version is kept.
    void saveCurrentConfiguration();
    bool restoreCurrentConfiguration();
    // The layout the panes start with: the groups marked visible shown, each group's first pane
    // open, the windows one above the other from adjustTopLeftDefaultPositioningPoint down.
    virtual void switchToDefault();
    // The default layout's frames and open panes, without showing or hiding any window.
    void placeWindowsByDefault();
    // Where the default layout's first window goes (top-left corner, screen coordinates).
    virtual QPointF adjustTopLeftDefaultPositioningPoint(QPointF proposed);
    // Whether a group is shown by the default layout.
    bool isVisibleByDefault(const QString& groupIdentifier) const { return m_visibleByDefault.contains(groupIdentifier); }

signals:
    void inspectedObjectsChanged();

protected:
    KIInspectorRegistry();
    ~KIInspectorRegistry() override;
    // Writes the windows' layout into configuration() (before the subclass adds its entries).
    virtual void _saveConfigurations();
    // Applies the layout in configuration() to the windows.
    virtual void _loadConfigurations();

private:
    struct Held {
        KFWeakRef<KFObject> object;
        QPointer<QObject> view;
    };
    void noteActiveWindow();
    void applyDimming(KIInspector* inspector, const KIInspectedObjects& accepted);
    QVariantMap defaultConfiguration();
    void showGroup(KIInspectorGroup* group);

    std::vector<std::unique_ptr<KIInspectorGroup>> m_groups;
    QHash<QString, KIInspector*> m_inspectorsByIdentifier;
    QSet<QString> m_visibleByDefault;
    // Held weakly: being inspected keeps nothing alive (a deleted graphic stays deleted, and an
    // undone creation leaves nothing behind); what goes meanwhile is no longer inspected.
    QList<Held> m_inspected;
    // When each inspected object entered the inspection, by identity.
    QHash<const void*, quint64> m_insertionOrder;
    quint64 m_nextInsertion = 0;
    QVariantMap m_configuration;
    QStringList m_groupsHiddenByTab;
    QPointer<QWidget> m_mainWindow; // the document window active last
};
