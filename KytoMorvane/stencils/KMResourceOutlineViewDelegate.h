#pragma once
// What the stencil browser's source-list outline asks its owner: the context menu for some rows,
// and a first look at Delete keys (the owner deletes the selected library items).
#include <QList>

class KMResourceOutlineView;
class QKeyEvent;
class QMenu;

class KMResourceOutlineViewDelegate {
public:
    virtual ~KMResourceOutlineViewDelegate() = default;
    // rows: visible row numbers, top row 0; empty when the pointer is below the last row. The
    // menu is the caller's to show and free; null shows none.
    virtual QMenu* menuForResourceOutline(KMResourceOutlineView* outline, const QList<int>& rows) = 0;
    virtual void keyDown(QKeyEvent*) {}
};
