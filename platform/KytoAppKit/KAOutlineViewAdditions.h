#pragma once
// The selection of an outline view as a list of items (the rows' first-column indexes), in the
// order the rows show, and set the same way: what a controller mirrors between the outline and
// the canvas.
#include <QModelIndexList>

class QAbstractItemView;

// The selected items, top row first.
QModelIndexList selectedItems(const QAbstractItemView* outlineView);
// Selects exactly the rows of items (other columns of a row count as the row; indexes of another
// model or no longer valid are ignored) and makes the first of them current; an empty list clears
// the selection. Nothing changes when the selection is already that.
void setSelectedItems(QAbstractItemView* outlineView, const QModelIndexList& items);
void setSelectedItem(QAbstractItemView* outlineView, const QModelIndex& item);
