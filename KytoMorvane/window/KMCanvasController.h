#pragma once
// The canvas and layer sidebar at the left of a document window: it lists the document's
// canvases with their own and shared layers, chooses the canvas the window shows and the layer
// that takes new graphics, renames canvases and layers in place, toggles the layers' flags,
// offers the canvas and layer commands in a context menu (also behind the context button under
// the list) and adds canvases and layers with the two-segment add control. The window
// controller owns it and keeps it in step with the document; the commands themselves are the
// window controller's.
#include "window/KMCanvasHeader.h"
#include "window/KMCanvasOutlineView.h"
#include "window/KMSidebarDrags.h"

#include "KytoAppKit/KAContextButton.h"

#include "AppKit/MenuItem.h"

#include <QList>
#include <QMenu>
#include <QModelIndexList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

class KMCanvas;
class KMCanvasOutlineModel;
class KMLayer;
class KMModel;
class MorvaneWindowController;
class QToolButton;
class QWidget;
struct Notification;

class KMCanvasController : public QObject, public KAContextControlDelegate {
    Q_OBJECT
public:
    // Every item of the context menu is about ordinary canvases ('sub'), not master canvases.
    static constexpr int kContextMenuTag = 0x737562;

    // Builds the sidebar's widgets (header, list, context button and add control) in parent.
    KMCanvasController(MorvaneWindowController* windowController, QWidget* parent);
    ~KMCanvasController() override;

    // Detaches from the window controller before the window goes.
    void invalidate();

    QWidget* sidebarView() const { return m_sidebar; }
    KMCanvasOutlineView* canvasOutlineView() const { return m_canvasOutlineView; }
    KMCanvasHeader* canvasHeader() const { return m_header; }
    MorvaneWindowController* morvaneWindowController() const { return m_morvaneWindowController; }
    KAContextButton* contextButton() const { return m_contextButton; }
    QWidget* addControl() const { return m_addControl; }
    QToolButton* addControlSegment(int segment) const;

    bool isSelectingModelInACanvasOutline() const { return m_isSelectingModelInACanvasOutline; }
    void setSelectingModelInACanvasOutline(bool selecting) { m_isSelectingModelInACanvasOutline = selecting; }
    bool useSmallIcons() const { return m_useSmallIcons; }
    void setUseSmallIcons(bool small);
    void toggleUseSmallIcons() { setUseSmallIcons(!m_useSmallIcons); }
    bool isViewingSharedLayers() const { return false; }
    void setIsViewingSharedLayers(bool) {}
    bool areWeVisible() const;

    // --- What the window controller and the commands call.
    void reloadOutlineViews(bool guardSelection);
    void updateOutlineSelection();
    void updateAddAndRemoveButtons();
    void selectAndEditItem(KMCanvas* item);
    // Selects exactly the item's row, opening its canvas's row first for a layer that has none
    // yet.
    void selectItem(KMCanvas* item);
    static QString nameForItem(const KMCanvas* item);
    // The expanded rows by title: [{"name": title, "children": [...]}], for the root or an item.
    QVariantList expandedItems() const;
    QVariantList expandedItems(KMCanvas* item) const;
    void setExpandedItems(const QVariantList& list);
    void setExpandedItemsForItem(const QVariantList& list, KMCanvas* item);
    // The layer that graphics dropped on the canvas's row go to; null when it has none.
    KMLayer* activeLayerForModel(KMModel* canvas) const;

    // --- The context menu, for the given rows (the context button asks with button true). The
    // menu belongs to the controller and lives until the next one is made.
    QMenu* menuForCanvasOutline(KMCanvasOutlineView* outline, const QModelIndexList& rows, bool button);
    QMenu* menuForContextControl(QWidget* control) override;
    QWidget* targetViewForContextControl(QWidget* control) override { return control; }
    // An item sending action to the window controller, added only when the window controller
    // validates it; a null item otherwise.
    MenuItem addItem(const QString& title, const QString& action, int tag, const QVariant& object, QMenu* menu);
    // Segment 0 adds a canvas, segment 1 a layer.
    void addControlAction(int segment);

    // --- The list's data source and delegate.
    int numberOfChildrenOfItem(const KMCanvas* item) const;
    KMCanvas* childOfItem(int index, const KMCanvas* item) const;
    bool isItemExpandable(const KMCanvas* item) const;
    qreal heightOfRowByItem(const KMCanvas* item) const;
    bool shouldExpandItem(const KMCanvas* item) const;
    bool shouldEditItem(const KMCanvas* item) const;
    void outlineViewSelectionDidChange();
    void outlineViewItemDidCollapse(KMCanvas* item);
    void modelChanged(const Notification& notification);
    void layerChanged(const Notification& notification);

    // --- Drags. A target is a row (childIndex -1) or a place between the rows under item (the
    // root for null) before child childIndex.
    struct DropTarget {
        KMCanvas* item = nullptr;
        int childIndex = -1;
        friend bool operator==(const DropTarget&, const DropTarget&) = default;
    };
    // The types the list takes, in the order it prefers them when a drag carries several.
    static QStringList registeredDragTypes();
    // Rows of one kind (canvases, or layers) go out as their token list; mixed kinds do not.
    bool writeItems(const QList<KMCanvas*>& items, Pasteboard& pasteboard) const;
    // The operation a drop onto proposed would perform (Qt::IgnoreAction when refused), with
    // proposed turned into the target the drop acts on.
    Qt::DropAction validateDrop(const KMSidebarDrop& drop, DropTarget& proposed);
    // Performs a drop on a target that validation gave; one undo step.
    bool acceptDrop(const KMSidebarDrop& drop, const DropTarget& target);

private:
    void awakeFromNib();
    bool belongsToWindowDocument(const KMModel* canvas) const;
    // The list's selection handed to the window controller, for its commands.
    void publishSelection();
    // The drops by kind, on a validated target.
    bool acceptStyleDrop(const KMSidebarDrop& drop, const DropTarget& target);
    bool acceptGraphicsDrop(const KMSidebarDrop& drop, const DropTarget& target);
    bool acceptGraphicOrderDrop(const KMSidebarDrop& drop, const DropTarget& target);
    bool acceptPageOrderDrop(const KMSidebarDrop& drop, const DropTarget& target);
    bool acceptLayerOrderDrop(const KMSidebarDrop& drop, const DropTarget& target);
    void copyLayers(const QList<KMLayer*>& layers, KMModel* target, qsizetype index);
    // The layer graphics dropped on the canvas go to: the active one, else a new top layer.
    KMLayer* layerForDropsOn(KMModel* canvas);

    QPointer<MorvaneWindowController> m_morvaneWindowController;
    QWidget* m_sidebar = nullptr; // owned by the window
    QPointer<KMCanvasHeader> m_header;
    QPointer<KMCanvasOutlineView> m_canvasOutlineView; // owned by the window, like the header
    KMCanvasOutlineModel* m_model = nullptr;
    QPointer<KAContextButton> m_contextButton;
    QPointer<QWidget> m_addControl;
    QToolButton* m_addSegments[2] = {nullptr, nullptr};
    QPointer<QMenu> m_menu;
    bool m_isSelectingModelInACanvasOutline = false;
    bool m_useSmallIcons = false;
    bool m_observing = false;
};
