#pragma once
// The graphics list of the document window's second sidebar: the shown canvas's visible,
// unlocked layers, front-most first, each with its graphics under it in stacking order. The
// list's selection and the canvas's graphic selection are kept the same set, each copied to the
// other under a guard so that neither feeds back; rows drag to restack graphics within and
// between layers and onto other windows, graphics and styles drop onto rows, and a four-segment
// control under the list brings the selection forward or sends it back. The window controller
// owns it.
#include "window/KMListHeader.h"
#include "window/KMListView.h"
#include "window/KMSidebarDrags.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "document/KMModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class GraphicView;
class KMLayer;
class KMListModel;
class KMModel;
class MorvaneWindowController;
class QToolButton;
class QWidget;
class UndoManager;
struct Notification;

class KMListController : public QObject {
    Q_OBJECT
public:
    // Posted when the list's preferences ("ShowGraphicIDs" among them) changed.
    static const QString ListPreferencesChangedNotification; // "ListPreferencesChangedNotification"
    static const QString ShowGraphicIDsKey;                  // "ShowGraphicIDs"

    // Builds the list's widgets (header, list and move control) in parent.
    KMListController(MorvaneWindowController* windowController, QWidget* parent);
    ~KMListController() override;

    // Stops observing and detaches from the window controller before the window goes.
    void invalidate();

    QWidget* sidebarView() const { return m_sidebar; }
    KMListView* listView() const { return m_listView; }
    KMListHeader* listHeader() const { return m_header; }
    KMListModel* listModel() const { return m_model; }
    QWidget* moveControl() const { return m_moveControl; }
    QToolButton* moveSegment(int segment) const;
    MorvaneWindowController* morvaneWindowController() const { return m_morvaneWindowController; }

    GraphicView* inspectingGraphicView() const;
    KMModel* graphModel() const;
    UndoManager* undoManager() const;
    bool areWeVisible() const;
    // The root rows: the current canvas's combined layers that are visible and unlocked.
    QList<KMLayer*> visibleLayers() const;
    bool isReadOnly() const;

    // Canvas selection to list, and the move control's segments enabled as the canvas view
    // validates them.
    void updateSelection();
    // Reads the rows again, keeping the list's selection in step with the canvas.
    void reloadData();
    // Segment 0 brings the selection to the front, 1 forward, 2 backward, 3 to the back.
    void moveAction(int segment);

    // --- The list's data source and delegate.
    bool shouldSelectItem(KFObject* item) const;
    void outlineViewSelectionDidChange();
    // Graphic rows go out as their token list; a drag that includes a layer row does not start.
    bool writeItems(const QList<KFObject*>& items, Pasteboard& pasteboard) const;
    // A row (childIndex -1) or a place between the rows under item (the root for null).
    struct DropTarget {
        KFObject* item = nullptr;
        int childIndex = -1;
        friend bool operator==(const DropTarget&, const DropTarget&) = default;
    };
    static QStringList registeredDragTypes();
    Qt::DropAction validateDrop(const KMSidebarDrop& drop, DropTarget& proposed) const;
    // One undo step.
    bool acceptDrop(const KMSidebarDrop& drop, const DropTarget& target);

    // --- Notices.
    void modelChanged(const Notification& notification);
    void selectionChanged(const Notification& notification);
    void graphicsChanged(const Notification& notification);
    void prefsChanged(const Notification& notification);

private:
    void awakeFromNib();
    void queueUpdateSelection();
    bool belongsToWindowDocument(const KMModel* canvas) const;
    bool acceptStyleDrop(const KMSidebarDrop& drop, const DropTarget& target);
    bool acceptGraphicsDrop(const KMSidebarDrop& drop, const DropTarget& target);
    bool acceptGraphicOrderDrop(const KMSidebarDrop& drop, const DropTarget& target);
    // The index in the layer's canvas's graphics at which a drop at childIndex places graphics.
    static qsizetype placementIndex(KMLayer* layer, int childIndex);

    QPointer<MorvaneWindowController> m_morvaneWindowController;
    QWidget* m_sidebar = nullptr; // owned by the window
    QPointer<KMListHeader> m_header;
    QPointer<KMListView> m_listView;
    KMListModel* m_model = nullptr;
    QPointer<QWidget> m_moveControl;
    QToolButton* m_moveSegments[4] = {nullptr, nullptr, nullptr, nullptr};
    KFWeakRef<KMModel> m_lastModel;
    bool m_isSelectingInListView = false;
    bool m_isSelectingViaController = false;
    bool m_observing = false;
};
