#pragma once
// The outline tab's controller: the data source and delegate of the outline editor. It builds the
// tree of topics from the current canvas's graphics, keeps the outline's selection and the
// canvas's in step, and turns every outline edit (new topics and relatives, moves, deletes, copy,
// paste and drops) into an edit of the diagram, restyled by depth and laid out again when the
// canvas asks for it. The window controller owns it; the diagram tool uses its node creation.
#include "window/KMOutlineDataSource.h"

#include "layout/OutlineInputs.h"

#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

class Graphic;
class GraphicView;
class KMModel;
class KMOutlineNode;
class KMOutlineView;
class MorvaneWindowController;
class Pasteboard;
struct Notification;

class KMOutlineSidebarController : public KMOutlineDataSource, public KMOutlineDelegate {
public:
    static const QString KOXMLItemPboardType;  // "KOXMLItemPboardType": outliner items
    static const QString PrivateKMOutlineDrag; // "PrivateKMOutlineDrag": rows dragged in this process
    // How a new node relates to the item it is made for.
    enum Relation { ChildRelation = 0, ParentRelation = 1, SpouseRelation = 2, MemberRelation = 3 };

    KMOutlineSidebarController(MorvaneWindowController* windowController, KMOutlineView* outlineView);
    ~KMOutlineSidebarController() override;
    KMOutlineSidebarController(const KMOutlineSidebarController&) = delete;
    KMOutlineSidebarController& operator=(const KMOutlineSidebarController&) = delete;

    // Stops observing and forgets the window controller before the window goes.
    void invalidate();
    // Makes the controller of the window controller's outline view, owned by the window
    // controller (it goes, invalidated first, when the window controller does).
    static KMOutlineSidebarController* attachToWindowController(MorvaneWindowController* windowController,
                                                                KMOutlineView* outlineView);
    static KMOutlineSidebarController* controllerOfWindow(const MorvaneWindowController* windowController);

    MorvaneWindowController* morvaneWindowController() override;
    KMOutlineView* outlineView() const;
    KMOutlineNode* rootNode() const { return m_rootNode.get(); }
    GraphicView* inspectingGraphicView() override;
    KMModel* graphModel() override;
    UndoManager* undoManager() override;
    // Whether the outline tab is showing.
    bool areWeVisible() const;

    // --- Data source and delegate of the view.
    QStringList outlineAcceptedPasteboardTypes(KMOutlineView* view) override;
    QStringList providedPasteboardTypes() const;
    qsizetype outlineNumberOfChildrenOfItem(KMOutlineView* view, KMOutlineNode* item) override;
    KMOutlineNode* outlineChildOfItem(KMOutlineView* view, qsizetype index, KMOutlineNode* item) override;
    Graphic* outlineObjectValueForItem(KMOutlineView* view, KMOutlineNode* item) override;
    void outlineViewSelectionDidChange() override;
    KMOutlineNode* outlineCreateNewItemAsChildOfItem(KMOutlineView* view, qsizetype index, KMOutlineNode* item) override;
    KMOutlineNode* outlineCreateSpouseOfItem(KMOutlineView* view, KMOutlineNode* item) override;
    KMOutlineNode* outlineCreateParentOfItem(KMOutlineView* view, KMOutlineNode* item) override;
    void outlineParentItemMoveChildrenToNewParentItemBeforeIndex(KMOutlineView* view, KMOutlineNode* oldParent,
                                                                 const QList<KMOutlineNode*>& items, KMOutlineNode* newParent,
                                                                 qsizetype index) override;
    void outlineEndMove(KMOutlineView* view) override;
    void outlineDeleteItems(KMOutlineView* view, const QList<KMOutlineNode*>& items) override;
    void outlineCopyItemsToPasteboard(KMOutlineView* view, const QList<KMOutlineNode*>& items, Pasteboard& pasteboard) override;
    QList<KMOutlineNode*> outlinePasteItemsFromPasteboard(KMOutlineView* view, const Pasteboard& pasteboard,
                                                          KMOutlineNode* parent, qsizetype child, int operation) override;
    void applyStyle(QObject* sender) override;
    void reapplyStyle(QObject* sender) override;

    // --- Keeping the tree current.
    void update();
    void forceUpdate();
    void forceUpdateIfNotVisible();
    void queueUpdate();
    void performDelayedUpdate();
    bool updatePending() const { return m_updatePending; }
    bool layoutPending() const { return m_layoutPending; }
    // Canvas selection to outline selection.
    void updateSelection();

    // --- For the rest of the window.
    QList<KMOutlineNode*> nodesForGraphics(const QList<Graphic*>& graphics);
    static QList<Graphic*> graphicsForNodes(const QList<KMOutlineNode*>& nodes);
    QList<Graphic*> addChildren(const QList<Graphic*>& graphics);
    QList<Graphic*> addSiblings(const QList<Graphic*>& graphics);
    QList<Graphic*> addSpouses(const QList<Graphic*>& graphics);
    QList<Graphic*> addAunts(const QList<Graphic*>& graphics);
    QList<Graphic*> addParents(const QList<Graphic*>& graphics);
    // The canvas view's Copy, after the graphics were written: adds the outliner items of the
    // selected topics when the outline has the keyboard focus in the key window.
    bool handleCopyToPasteboard(Pasteboard& pasteboard) override;
    // The styling checkbox: state 0 turns automatic diagram styling on.
    void styleCheckboxAction(int state);
    // Automatic layout after an outline edit, queued once per event.
    void layoutTheGraphics(KMModel* model);
    void _layoutTheGraphics(KMModel* model);
    const QList<Ref<KMOutlineNode>>& draggedItems() const { return m_draggedItems; }
    // The drag pasteboard changed owner: the dragged items are let go.
    void pasteboardChangedOwner();

    // --- Node creation, shared with the diagram tool.
    // A node of the relation to item (at index for children and members) with its graphic in
    // place on the view's canvas; null when item is null.
    static KMOutlineNode* createNode(int relation, KMOutlineNode* item, qsizetype index, GraphicView* view);
    // Makes the graphic of a node already placed in the tree and attaches it to the node.
    static Graphic* createGraphicForNode(KMOutlineNode* node, KMOutlineNode* styleRoot, KMModel* model);
    static Ref<Graphic> copyOfPrototype(Graphic* prototype, KMModel* model);
    // The class operation for the window's canvas view, then the new graphic alone selected and
    // automatic layout requested.
    KMOutlineNode* createNode(int relation, KMOutlineNode* item, qsizetype index);
    // The outliner XML of the dragged or copied items (descendants of a kept item left out).
    QByteArray outlinerDataForDraggedItems() const;

    // --- Notices.
    void structuralChange(const Notification& notification);
    void modelChanged(const Notification& notification);
    void graphicsChanged(const Notification& notification);
    void selectionChanged(const Notification& notification);
    void documentChanged(const Notification& notification);

private:
    static std::vector<const void*> treeShape(const KMOutlineNode* root);
    KMOutlineNode* itemOrRoot(KMOutlineNode* item) const;
    bool outlineHasTextFocus() const;
    void addSelectedItems(KMOutlineNode* node, QList<KMOutlineNode*>& items) const;
    void selectCanvasSelectionInView();
    void resetClonedActiveLayer();
    QList<Graphic*> addRelatives(const QList<Graphic*>& graphics, QList<KMOutlineNode*> (KMOutlineView::*add)(const QList<KMOutlineNode*>&));
    KMOutlineNode* addItemsFromColumnDictionary(const QVariantMap& item, KMOutlineNode* parent, qsizetype child,
                                                QList<Graphic*>& graphics, int outlineColumn, int notesColumn);
    QList<KMOutlineNode*> resolveDraggedNumbers(const QVariant& numbers) const;

    QPointer<QObject> m_morvaneWindowController; // the owner, a MorvaneWindowController; cleared by invalidate
    QPointer<KMOutlineView> m_outlineView;
    Ref<KMOutlineNode> m_rootNode;
    QList<Ref<KMOutlineNode>> m_draggedItems;
    // The numbers the current drag wrote for its items stand for position + this base; drawn
    // at random for every drag, so that a number names nothing outside the drag that wrote it.
    quint64 m_dragNumberBase = 0;
    bool m_disableSelectionChange = false;
    bool m_updatePending = false;
    bool m_layoutPending = false;
    bool m_observing = false;
    KFWeakRef<KMModel> m_lastModel;
    // What the shown tree was last built from (none before the first build), and the tree's
    // shape then: an outline edit that changed the tree since makes the next update build it.
    std::optional<OutlineInputs> m_builtInputs;
    std::vector<const void*> m_builtTree;
};
