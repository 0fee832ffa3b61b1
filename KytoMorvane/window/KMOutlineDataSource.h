#pragma once
// What the outline view asks of the object that supplies its tree and carries out its edits (the
// outline sidebar's controller): the data source answers the tree of items and turns structural
// edits into diagram edits, the delegate answers the canvas, its view and the window around the
// outline. A null item stands for the root of the tree.
#include <QList>
#include <QStringList>
#include <QtGlobal>

class Graphic;
class GraphicView;
class KMModel;
class KMOutlineNode;
class KMOutlineView;
class MorvaneWindowController;
class Pasteboard;
class QObject;
class UndoManager;

class KMOutlineDataSource {
public:
    virtual ~KMOutlineDataSource() = default;

    // The pasteboard types a drop on the view may carry.
    virtual QStringList outlineAcceptedPasteboardTypes(KMOutlineView* view)
    {
        Q_UNUSED(view);
        return {};
    }
    // The tree, read by every reload from the root down.
    virtual qsizetype outlineNumberOfChildrenOfItem(KMOutlineView* view, KMOutlineNode* item) = 0;
    virtual KMOutlineNode* outlineChildOfItem(KMOutlineView* view, qsizetype index, KMOutlineNode* item) = 0;
    // The graphic a row shows.
    virtual Graphic* outlineObjectValueForItem(KMOutlineView* view, KMOutlineNode* item) = 0;
    // The rows selected changed (sent after the change; the selection is read from the view).
    virtual void outlineViewSelectionDidChange() = 0;

    // Structural edits: each answers the new item, or null when none was made.
    virtual KMOutlineNode* outlineCreateNewItemAsChildOfItem(KMOutlineView* view, qsizetype index, KMOutlineNode* item)
    {
        Q_UNUSED(view);
        Q_UNUSED(index);
        Q_UNUSED(item);
        return nullptr;
    }
    virtual KMOutlineNode* outlineCreateSpouseOfItem(KMOutlineView* view, KMOutlineNode* item)
    {
        Q_UNUSED(view);
        Q_UNUSED(item);
        return nullptr;
    }
    virtual KMOutlineNode* outlineCreateParentOfItem(KMOutlineView* view, KMOutlineNode* item)
    {
        Q_UNUSED(view);
        Q_UNUSED(item);
        return nullptr;
    }
    // Moves items from under oldParent to under newParent before index (-1: at the end).
    virtual void outlineParentItemMoveChildrenToNewParentItemBeforeIndex(KMOutlineView* view, KMOutlineNode* oldParent,
                                                                         const QList<KMOutlineNode*>& items,
                                                                         KMOutlineNode* newParent, qsizetype index)
    {
        Q_UNUSED(view);
        Q_UNUSED(oldParent);
        Q_UNUSED(items);
        Q_UNUSED(newParent);
        Q_UNUSED(index);
    }
    virtual void outlineParentItemMoveChildrenToNewParentItem(KMOutlineView* view, KMOutlineNode* oldParent,
                                                              const QList<KMOutlineNode*>& items, KMOutlineNode* newParent)
    {
        outlineParentItemMoveChildrenToNewParentItemBeforeIndex(view, oldParent, items, newParent, -1);
    }
    virtual void outlineEndMove(KMOutlineView* view) { Q_UNUSED(view); }
    // The undo manager whose action name the view sets after an edit.
    virtual UndoManager* undoManager() { return nullptr; }
    virtual void outlineDeleteItems(KMOutlineView* view, const QList<KMOutlineNode*>& items)
    {
        Q_UNUSED(view);
        Q_UNUSED(items);
    }
    virtual void outlineCopyItemsToPasteboard(KMOutlineView* view, const QList<KMOutlineNode*>& items,
                                              Pasteboard& pasteboard)
    {
        Q_UNUSED(view);
        Q_UNUSED(items);
        Q_UNUSED(pasteboard);
    }
    // Copy while the outline has the focus: the selected topics as outliner items; false when
    // nothing was written.
    virtual bool handleCopyToPasteboard(Pasteboard& pasteboard)
    {
        Q_UNUSED(pasteboard);
        return false;
    }
    // Answers the top-level nodes made (outliner items) or the dragged items (a drag of rows).
    virtual QList<KMOutlineNode*> outlinePasteItemsFromPasteboard(KMOutlineView* view, const Pasteboard& pasteboard,
                                                                  KMOutlineNode* parent, qsizetype child, int operation)
    {
        Q_UNUSED(view);
        Q_UNUSED(pasteboard);
        Q_UNUSED(parent);
        Q_UNUSED(child);
        Q_UNUSED(operation);
        return {};
    }
};

class KMOutlineDelegate {
public:
    virtual ~KMOutlineDelegate() = default;

    // The canvas view of the outlined canvas: its text edit ends when a row edit starts.
    virtual GraphicView* inspectingGraphicView() = 0;
    // The outlined canvas; its document decides whether the outline may be edited.
    virtual KMModel* graphModel() = 0;
    virtual MorvaneWindowController* morvaneWindowController() { return nullptr; }
    // While the window animates its split view the horizontal scroller is left alone.
    virtual bool isAnimatingSplitView() { return false; }
    // The diagram-style commands of the context menu.
    virtual void pickDiagramStyle(QObject* sender) { Q_UNUSED(sender); }
    virtual void applyStyle(QObject* sender) { Q_UNUSED(sender); }
    virtual void reapplyStyle(QObject* sender) { Q_UNUSED(sender); }
};
