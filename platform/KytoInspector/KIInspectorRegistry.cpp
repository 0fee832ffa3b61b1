#include "KytoInspector/KIInspectorRegistry.h"

#include "AppKit/Window.h"
#include "AppKit/WindowController.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>

const QString KIInspectorSelectionDidChangeNotification = QStringLiteral("KIInspectorSelectionDidChangeNotification");

KIInspectorRegistry& KIInspectorRegistry::sharedInspector()
{
    static KIInspectorRegistry* registry = new KIInspectorRegistry; // lives as long as the process
    return *registry;
}

KIInspectorRegistry::KIInspectorRegistry()
{
    NotificationCenter::defaultCenter().addObserver(this, KIInspectorSelectionDidChangeNotification, nullptr,
                                                    [this](const Notification&) { reload(); });
}

KIInspectorRegistry::~KIInspectorRegistry()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

KIInspectableController* KIInspectorRegistry::keyWindowController()
{
    auto* window = qobject_cast<Window*>(QApplication::activeWindow());
    return window ? dynamic_cast<KIInspectableController*>(window->windowController()) : nullptr;
}

void KIInspectorRegistry::reload(KIInspectableController* controller)
{
    if (!controller)
        controller = keyWindowController();
    KIInspectedObjects objects;
    if (controller && controller->canInspect())
        controller->addInspectedObjects(objects);
    m_inspected.clear();
    for (const KIInspectedObject& object : objects)
        m_inspected.append(Held{KFWeakRef<KFObject>(object.object.get()), object.view});
    emit inspectedObjectsChanged();
}

KIInspectedObjects KIInspectorRegistry::inspectedObjects() const
{
    KIInspectedObjects objects;
    for (const Held& held : m_inspected) {
        Ref<KFObject> object(held.object.get());
        if (object || held.view)
            objects.append(KIInspectedObject{object, held.view});
    }
    return objects;
}
