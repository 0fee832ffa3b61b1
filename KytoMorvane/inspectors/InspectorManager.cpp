#include "inspectors/InspectorManager.h"

#include "inspectors/ActionInspector.h"
#include "inspectors/AlignInspector.h"
#include "inspectors/CanvasSizeInspector.h"
#include "inspectors/ColorPanelAdditions.h"
#include "inspectors/DocumentInspector.h"
#include "inspectors/DocumentMetadataInspector.h"
#include "inspectors/FillInspector.h"
#include "inspectors/GridInspector.h"
#include "inspectors/ImageInspector.h"
#include "inspectors/LayoutInspector.h"
#include "inspectors/MagnetInspector.h"
#include "inspectors/NotesInspector.h"
#include "inspectors/PositionInspector.h"
#include "inspectors/SelectionInspector.h"
#include "inspectors/ShadowInspector.h"
#include "inspectors/StrokeLineInspector.h"
#include "inspectors/TextPositionInspector.h"

#include "shell/KytoMorvaneBundle.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModelNotifications.h"

#include "AppKit/Event.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "KytoBase/KBDidLoad.h"
#include "KytoFoundation/QueuedCalls.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "inspectors/KMInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>

#include <utility>

namespace {

constexpr char kInspectorDefaultsVersion[] = "5.0";

// The inspector windows announce every pointer movement, so that views in them can follow the
// pointer without being the first responder.
void announceMouseMoves()
{
    static KBReplaceableMethod<void(KIInspectorWindow*, const QMouseEvent&)>::Implementation panelsOwn;
    panelsOwn = KBReplaceMethodImplementationWithSelector(
        KIInspectorWindow::mouseMoved(), [](KIInspectorWindow* window, const QMouseEvent& move) {
            Event event = Event::mouse(EventType::MouseMoved, move.position());
            event.locationInWindow = window->mapFromGlobal(move.globalPosition());
            NotificationCenter::defaultCenter().post(KMMouseMovedNotfication, &event);
            panelsOwn(window, move);
        });
}

const bool kSetUpAtLaunch = KBRegisterDidLoad("InspectorManager", [] {
    // Before anything asks for the registry: workspaces then keep the application's panels too.
    KMInspectorRegistry::install();
    KIInspectorRegistry::setInspectorDefaultsVersion(QString::fromLatin1(kInspectorDefaultsVersion));
    InspectorManager::sharedInspectorManager();
    KIInspectorGroup::enableWorkspaces();
    KIInspectorGroup::useASeparateMenuForWorkspaces();
    announceMouseMoves();
    installColorPanelOpacityRule();
    // The pane classes register themselves at start-up too: the list is read once all have.
    queueSelector(&InspectorManager::sharedInspectorManager(), [] { InspectorManager::loadInspectors(); });
});

} // namespace

InspectorManager& InspectorManager::sharedInspectorManager()
{
    (void)kSetUpAtLaunch;
    static InspectorManager* manager = new InspectorManager; // lives as long as the process
    return *manager;
}

InspectorManager::InspectorManager()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name : {ModelDidChangeNotification, LayerDidChangeInModelNotification, DocumentDidChangeNotification})
        center.addObserver(this, name, nullptr, [this](const Notification& n) { documentChanged(&n); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                didBecomeActive();
        });
        // The event loop closes every window before it ends: a layout kept by the Quit command
        // while they were shown is not replaced by one of closed windows.
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (!std::exchange(m_layoutSavedForQuit, false))
                KIInspectorRegistry::sharedInspector().saveCurrentConfiguration();
        });
    }
}

InspectorManager::~InspectorManager()
{
    cancelQueuedCalls(this);
    NotificationCenter::defaultCenter().removeObserver(this);
}

void InspectorManager::documentChanged(const Notification*)
{
    NotificationCenter::defaultCenter().post(KIInspectorSelectionDidChangeNotification, nullptr);
}

void InspectorManager::didBecomeActive()
{
    queueSelector(static_cast<const void*>(this), [this] { documentChanged(nullptr); });
}

void InspectorManager::showHideInspectors(QObject*)
{
    loadInspectors();
    KIInspectorRegistry::tabShowHidePanels();
}

void InspectorManager::showHideAllInspectors(QObject*)
{
    loadInspectors();
    KIInspectorRegistry::toggleAllInspectors();
}

QString InspectorManager::inspectorListPath()
{
    return kytoMorvaneBundle().pathForResource(QStringLiteral("Inspectors"), QStringLiteral("plist"));
}

void InspectorManager::saveLayoutForNextLaunch()
{
    KIInspectorRegistry::sharedInspector().saveCurrentConfiguration();
    sharedInspectorManager().m_layoutSavedForQuit = true;
}

void InspectorManager::loadInspectors()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    // The panes the list may name.
    FillInspector::registerInspectorClass();
    StrokeLineInspector::registerInspectorClass();
    ShadowInspector::registerInspectorClass();
    PositionInspector::registerInspectorClass();
    TextPositionInspector::registerInspectorClass();
    CanvasSizeInspector::registerInspectorClass();
    GridInspector::registerInspectorClass();
    DocumentInspector::registerInspectorClass();
    DocumentMetadataInspector::registerInspectorClass();
    ImageInspector::registerInspectorClass();
    SelectionInspector::registerInspectorClass();
    ActionInspector::registerInspectorClass();
    NotesInspector::registerInspectorClass();
    MagnetInspector::registerInspectorClass();
    AlignInspector::registerInspectorClass();
    LayoutInspector::registerInspectorClass();
    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    registry.loadRegistrationsFromFile(inspectorListPath(), KytoMorvaneBundleIdentifier);
    // The first run places the windows; none shows until the user asks. The framework's own
    // registry (where the application's was not installed first) has no browser to leave aside.
    auto* application = dynamic_cast<KMInspectorRegistry*>(&registry);
    if (!(application ? application->restoreLaunchConfiguration() : registry.restoreCurrentConfiguration()))
        registry.placeWindowsByDefault();
    // What the panes show is collected now that they are there.
    sharedInspectorManager().documentChanged(nullptr);
}
