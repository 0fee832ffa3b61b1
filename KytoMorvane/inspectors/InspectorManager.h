#pragma once
// The one object that makes the inspectors reload when a document, canvas or layer changes or
// when the application becomes active, and that carries the menu commands showing and hiding the
// inspector windows. At start-up it reads the application's list of panes and brings back the
// windows' last layout.
#include <QObject>

struct Notification;

class InspectorManager : public QObject {
    Q_OBJECT
public:
    // Made on first use (at start-up); lives until the process ends.
    static InspectorManager& sharedInspectorManager();

    // The framework re-collects the inspected objects at once.
    void documentChanged(const Notification* notification = nullptr);
    // The application became active: documentChanged, later on the main thread.
    void didBecomeActive();

    // Window ▸ Show Inspectors ("showHideInspectors:") and Show All Inspectors
    // ("showHideAllInspectors:").
    static void showHideInspectors(QObject* sender = nullptr);
    static void showHideAllInspectors(QObject* sender = nullptr);

    // Reads the application's list of panes (once; panes whose class is not built in are left
    // out) and applies the layout kept from the last run.
    static void loadInspectors();
    // The file the list of panes is read from.
    static QString inspectorListPath();
    // Keeps the windows' layout, the stencil browser's among it, for the next run. The Quit
    // command calls it before anything closes; when the event loop ends otherwise, the layout is
    // kept then, as the windows are by that time.
    static void saveLayoutForNextLaunch();

private:
    InspectorManager();
    ~InspectorManager() override;

    bool m_layoutSavedForQuit = false;
};
