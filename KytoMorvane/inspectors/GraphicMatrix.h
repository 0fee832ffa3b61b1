#pragma once
// The selection pane's grid of graphic kinds: a click selects every graphic of one kind (Shift
// extends a run, Command toggles one, a drag selects a rectangle of kinds, Option drags one
// graphic of the kind out), the delete keys delete the selected graphics, and a style dropped on
// a kind's picture restyles all of its graphics in one undo step.
#include "inspectors/GraphicCell.h"

#include "KytoInspector/KIMatrix.h"

#include <memory>
#include <vector>

class EventSource;
class Pasteboard;
class SelectionInspector;
struct Event;

class GraphicMatrix : public KIMatrix {
    Q_OBJECT
public:
    explicit GraphicMatrix(QWidget* parent = nullptr);
    ~GraphicMatrix() override;

    void setSelectionInspector(SelectionInspector* inspector) { m_selectionInspector = inspector; }

    // ---- Cells: the pane's kinds first, then cells without graphics that fill the last row ----
    int numberOfCells() const { return int(m_cells.size()); }
    GraphicCell* cellAtIndex(int index) const;
    GraphicCell* cellAtRow(int row, int column) const;
    int indexOfCell(const GraphicCell* cell) const;
    void insertCell(std::unique_ptr<GraphicCell> cell, int index);
    void removeCellAtIndex(int index);
    void removeAllCells();
    // Rows × columns places: cells without graphics are added or dropped at the end.
    void renewCellRows(int rows, int columns);
    void sizeToCells();

    // The row and column under a point: a point on a cell's top or left edge belongs to the cell
    // before; beyond the last cell gives the last row or column.
    int rowUnderPoint(QPointF point) const;
    int columnUnderPoint(QPointF point) const;
    // The first cell that is on, or null.
    GraphicCell* selectedCell() const;
    // Every cell off without touching the canvases.
    void deselectAllStateCells();
    // Every cell's graphics deselected on their canvases.
    void deselectAllGraphics();

    // ---- Events (view coordinates) ----
    void mouseDown(const Event& event, EventSource& source);
    // The delete keys delete the selected graphics of every cell (not those of read-only
    // documents); true when the key was one of them.
    bool keyDown(const Event& event);
    bool dragFromEvent(const Event& event, EventSource& source);
    void setEventSource(EventSource* source) { m_eventSource = source; }

    // ---- Style drops ----
    // Whether a style on pasteboard dropped at point would be taken.
    bool acceptsDrop(const Pasteboard& pasteboard, QPointF point) const;
    // Applies the dropped style to the graphics of the kind under point; true when one took it.
    bool concludeDragOperation(const Pasteboard& pasteboard, QPointF point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    GraphicCell* cellUnderPoint(QPointF point) const;
    void setCellState(GraphicCell* cell, int state);
    void scrollPointToVisible(QPointF point);

    std::vector<std::unique_ptr<GraphicCell>> m_cells;
    SelectionInspector* m_selectionInspector = nullptr; // the pane owns the matrix
    EventSource* m_eventSource = nullptr;
};
