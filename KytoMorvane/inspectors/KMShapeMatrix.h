#pragma once
// The shape palette: a grid of shape cells. A press tracks the pointer over the cells (the cell
// under it is selected, none outside) and sends the action when the button comes up over a
// cell; the floating panel's own loop drives it in click mode.
#include "inspectors/KMShapeCell.h"

#include "KytoInspector/KIMatrix.h"

#include <functional>
#include <vector>

class EventSource;
struct Event;

class KMShapeMatrix : public KIMatrix {
    Q_OBJECT
public:
    static constexpr int kCellSide = 28; // points

    explicit KMShapeMatrix(QWidget* parent = nullptr);

    // Empties the grid and makes it rows × columns cells, sized to them.
    void renewShapeRows(int rows, int columns);
    KMShapeCell* cellAtRow(int row, int column);
    const KMShapeCell* cellAtRow(int row, int column) const;
    // The selected cell, or null.
    KMShapeCell* selectedCell();
    // Selects the first cell whose shape is similar to shape; none for no shape or no match.
    void selectCellWithShapeSimilarTo(const Shape* shape);

    // Tracks a press: events from source until the left button comes up, each located in the
    // palette by locate. The action goes out when the button comes up over a cell.
    void trackMouse(EventSource& source, const std::function<QPointF(const Event&)>& locate);
    // Tests and the panel's loop hand the palette their own source.
    void setEventSource(EventSource* source) { m_eventSource = source; }

    // Sends the action for the selected cell (or none).
    void sendAction() { emit action(selectedRow(), selectedColumn()); }

protected:
    void drawCell(QPainter& painter, int row, int column, const QRect& frame, bool selected) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<KMShapeCell> m_cells; // row by row
    EventSource* m_eventSource = nullptr;
};
