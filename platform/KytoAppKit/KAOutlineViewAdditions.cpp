/*
 * Reads and sets an outline's selection as a list of first-column indexes. Both directions reduce
 * indexes to one per row with rowsOf and order them by their path from the top level, so two
 * selections can be compared as plain lists whatever order they were made in. The view needs a
 * selection model; without one, reading gives an empty list and setting does nothing.
 */
#include "KytoAppKit/KAOutlineViewAdditions.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QSet>

#include <algorithm>

namespace {

// The rows from the top level down to item: comparing these orders items as the outline shows
// them when expanded (a parent before its children, siblings by row).
QList<int> pathOf(QModelIndex item)
{
    QList<int> path;
    for (; item.isValid(); item = item.parent())
        path.prepend(item.row());
    return path;
}

void sortByShownOrder(QModelIndexList& items)
{
    // Paths are built once per item instead of at each comparison. They compare element by
    // element, a prefix first: [0], [0, 2], [1] is a parent, its third child, then the parent's
    // next sibling.
    QList<std::pair<QList<int>, QModelIndex>> keyed;
    keyed.reserve(items.size());
    for (const QModelIndex& item : std::as_const(items))
        keyed.append({pathOf(item), item});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        items[i] = keyed[i].second;
}

QModelIndexList rowsOf(const QAbstractItemView* view, const QModelIndexList& items)
{
    QModelIndexList rows;
    QSet<QModelIndex> seen;
    for (const QModelIndex& item : items) {
        if (!item.isValid() || item.model() != view->model())
            continue;
        const QModelIndex row = item.siblingAtColumn(0);
        if (!seen.contains(row)) {
            seen.insert(row);
            rows.append(row);
        }
    }
    return rows;
}

} // namespace

QModelIndexList selectedItems(const QAbstractItemView* outlineView)
{
    if (!outlineView || !outlineView->selectionModel())
        return {};
    QModelIndexList items = rowsOf(outlineView, outlineView->selectionModel()->selectedIndexes());
    sortByShownOrder(items);
    return items;
}

void setSelectedItems(QAbstractItemView* outlineView, const QModelIndexList& items)
{
    if (!outlineView || !outlineView->selectionModel())
        return;
    QItemSelectionModel* selection = outlineView->selectionModel();
    // Kept in the caller's order, whose first item becomes current; only the sorted copy is
    // compared.
    const QModelIndexList wanted = rowsOf(outlineView, items);
    const QModelIndexList now = selectedItems(outlineView);
    QModelIndexList sortedWanted = wanted;
    sortByShownOrder(sortedWanted);
    // Returning here sends no selection signal, so two views that mirror each other do not answer
    // back and forth. The current item is left as it was too.
    if (now == sortedWanted)
        return;
    QItemSelection rows;
    for (const QModelIndex& row : wanted)
        rows.select(row, row);
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current item without disturbing the selection just made.
    if (!wanted.isEmpty())
        selection->setCurrentIndex(wanted.first(), QItemSelectionModel::NoUpdate);
}

void setSelectedItem(QAbstractItemView* outlineView, const QModelIndex& item)
{
    setSelectedItems(outlineView, item.isValid() ? QModelIndexList{item} : QModelIndexList{});
}
