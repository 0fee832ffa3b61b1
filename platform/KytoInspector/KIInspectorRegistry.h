#pragma once
// The one registry of the inspectors: on every inspector-selection notification it asks the key
// window's controller for the objects to inspect and announces them to the inspector panes,
// which take the objects of the classes they accept.
#include "KytoInspector/KIInspectableController.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QObject>

class KIInspectableController;

class KIInspectorRegistry : public QObject {
    Q_OBJECT
public:
    static KIInspectorRegistry& sharedInspector();

    // The inspected objects still there, in order.
    KIInspectedObjects inspectedObjects() const;
    // The inspected objects of one class, in order.
    template <typename T>
    QList<T*> inspectedObjectsOfClass() const
    {
        QList<T*> found;
        for (const KIInspectedObject& object : inspectedObjects())
            if (T* typed = object.as<T>())
                found.append(typed);
        return found;
    }

    // Asks the controller (none: the key window's) for the objects to inspect.
    void reload(KIInspectableController* controller = nullptr);
    // The controller of the application's key window, when it is a source of inspected objects.
    static KIInspectableController* keyWindowController();

signals:
    void inspectedObjectsChanged();

private:
    KIInspectorRegistry();
    ~KIInspectorRegistry() override;

    // Held weakly: being inspected keeps nothing alive (a deleted graphic stays deleted, and an
    // undone creation leaves nothing behind); what goes meanwhile is no longer inspected.
    struct Held {
        KFWeakRef<KFObject> object;
        QPointer<QObject> view;
    };
    QList<Held> m_inspected;
};
