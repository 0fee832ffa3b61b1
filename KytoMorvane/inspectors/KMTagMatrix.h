#pragma once
// A matrix of titled cells, each standing for a model value (its tag), as the panes' placement,
// alignment, flow and orientation choices are: a mixed value selects no cell.
#include "KytoInspector/KIMatrix.h"

#include <QList>
#include <QSet>
#include <QString>

class KMTagMatrix : public KIMatrix {
    Q_OBJECT
public:
    struct Cell {
        QString title;
        int tag = -1;
    };

    // The cells fill the rows left to right, top to bottom.
    KMTagMatrix(int rows, int columns, QList<Cell> cells, QWidget* parent = nullptr);

    // The tag of the cell at row and column; -1 for a place without a cell.
    int tagOfCell(int row, int column) const;
    // The selected cell's tag; -1 when none is selected.
    int selectedTag() const { return tagOfCell(selectedRow(), selectedColumn()); }
    // Selects the cell of the tag, or none when no cell has it.
    void selectCellWithTag(int tag);
    // The frame of the cell of the tag (empty when no cell has it): where a click chooses it.
    QRect cellFrameWithTag(int tag) const;
    // A disabled cell is drawn dimmed and a click on it chooses nothing.
    void setCellEnabled(int tag, bool enabled);
    bool isCellEnabled(int tag) const { return !m_disabledTags.contains(tag); }

protected:
    void drawCell(QPainter& painter, int row, int column, const QRect& frame, bool selected) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QList<Cell> m_cells;
    QSet<int> m_disabledTags;
};
