#pragma once
// The table of the utility windows (inspectors, browser): a click acts even while its window is
// not active, and typing selects the row whose label begins with what was typed.
#include <QStringList>
#include <QTableView>

class KMUtilityWindowTableView : public QTableView {
    Q_OBJECT
public:
    explicit KMUtilityWindowTableView(QWidget* parent = nullptr);

    // Qt hands a click in an inactive window to the widget under it, so the first click acts.
    bool acceptsFirstMouse() const { return true; }
    // The type-to-select label of every row that has one, in row order.
    QStringList typeAheadSelectionItems() const;
};
