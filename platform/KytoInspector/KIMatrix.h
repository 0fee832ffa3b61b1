#pragma once
// A grid of equal cells, the inspectors' swatch and graphic matrices: cells are drawn by the
// subclass, a click selects one (and sends the action), arrow keys move the selection. No cell
// is selected for a mixed value.
#include <QWidget>

class KIMatrix : public QWidget {
    Q_OBJECT
public:
    explicit KIMatrix(QWidget* parent = nullptr);

    int numberOfRows() const { return m_rows; }
    int numberOfColumns() const { return m_columns; }
    void renewRows(int rows, int columns);
    QSize cellSize() const { return m_cellSize; }
    void setCellSize(QSize size);
    QSize intercellSpacing() const { return m_spacing; }
    void setIntercellSpacing(QSize spacing);

    // -1 for both when no cell is selected.
    int selectedRow() const { return m_selectedRow; }
    int selectedColumn() const { return m_selectedColumn; }
    // Selects the cell (none for out-of-range places); sends no action.
    void selectCellAtRow(int row, int column);
    void deselectAllCells() { selectCellAtRow(-1, -1); }
    QRect cellFrameAtRow(int row, int column) const;
    // The cell under point; false when point lies between or outside cells.
    bool getRowColumnForPoint(QPoint point, int* row, int* column) const;

    QSize sizeHint() const override;

signals:
    // The user chose the cell at row and column.
    void action(int row, int column);

protected:
    // Draws one cell; the base draws a frame, thicker around the selected cell.
    virtual void drawCell(QPainter& painter, int row, int column, const QRect& frame, bool selected);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_rows = 0;
    int m_columns = 0;
    QSize m_cellSize{32, 32};
    QSize m_spacing{2, 2};
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
};
