#pragma once
// What the stencil browser's source-list outline asks its owner: the context menu for some rows,
// a first look at Delete keys (the owner deletes the selected library items), and what rows
// carry when dragged and whether and how a drag may land.
#include <QList>

class KMResourceOutlineView;
class QKeyEvent;
class QMenu;
class QMimeData;
class QTreeWidgetItem;

class KMResourceOutlineViewDelegate {
public:
    virtual ~KMResourceOutlineViewDelegate() = default;
    // rows: visible row numbers, top row 0; empty when the pointer is below the last row. The
    // menu is the caller's to show and free; null shows none.
    virtual QMenu* menuForResourceOutline(KMResourceOutlineView* outline, const QList<int>& rows) = 0;
    virtual void keyDown(QKeyEvent*) {}
    // The contents of a drag of the rows (the caller's to free); null refuses the drag.
    virtual QMimeData* mimeDataForOutlineRows(KMResourceOutlineView*, const QList<QTreeWidgetItem*>&) { return nullptr; }
    // A drop of data into row (null: the outline's top level) at childIndex (-1: onto row itself):
    // the drag operation it would do (1 copy, 16 move), 0 when refused. copyOnly: the user asks
    // for a copy.
    virtual int validateOutlineDrop(KMResourceOutlineView*, const QMimeData*, QTreeWidgetItem*, int, bool) { return 0; }
    virtual bool acceptOutlineDrop(KMResourceOutlineView*, const QMimeData*, QTreeWidgetItem*, int, bool) { return false; }
};
