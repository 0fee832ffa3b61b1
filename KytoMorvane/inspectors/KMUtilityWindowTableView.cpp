/*
 * Collects the first-column labels that typing can select in a table, and is empty without a
 * model.
 */
#include "inspectors/KMUtilityWindowTableView.h"

#include <QAbstractItemModel>

KMUtilityWindowTableView::KMUtilityWindowTableView(QWidget* parent) : QTableView(parent) {}

QStringList KMUtilityWindowTableView::typeAheadSelectionItems() const
{
    QStringList labels;
    const QAbstractItemModel* rows = model();
    if (!rows)
        return labels;
    // Type-to-select matches the first column's text, as keyboardSearch does.
    for (int row = 0, count = rows->rowCount(rootIndex()); row < count; ++row) {
        const QString label = rows->data(rows->index(row, 0, rootIndex()), Qt::DisplayRole).toString();
        // Skipped rows shift the list: labels "A", "" and "B" give "B" position 1, though its row
        // is 2.
        if (!label.isEmpty())
            labels.append(label);
    }
    return labels;
}
