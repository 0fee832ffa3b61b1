/*
 * Lays out and draws a grid of equal cells from the row and column counts, the cell size and the
 * spacing. cellFrameAtRow maps a cell to its rectangle, and getRowColumnForPoint goes back from a
 * point. Mouse and keys select through selectCellAtRow and then emit action; calls from code only
 * select.
 */
#include "KytoInspector/KIMatrix.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

KIMatrix::KIMatrix(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void KIMatrix::renewRows(int rows, int columns)
{
    m_rows = std::max(0, rows);
    m_columns = std::max(0, columns);
    // A selection that no longer fits is dropped whole: row and column are both valid or both -1.
    if (m_selectedRow >= m_rows || m_selectedColumn >= m_columns)
        m_selectedRow = m_selectedColumn = -1;
    updateGeometry();
    update();
}

void KIMatrix::setCellSize(QSize size)
{
    // At least one pixel, since getRowColumnForPoint divides by cell size plus spacing, and
    // spacing may be 0.
    m_cellSize = size.expandedTo(QSize(1, 1));
    updateGeometry();
    update();
}

void KIMatrix::setIntercellSpacing(QSize spacing)
{
    m_spacing = spacing.expandedTo(QSize(0, 0));
    updateGeometry();
    update();
}

void KIMatrix::selectCellAtRow(int row, int column)
{
    const bool inside = row >= 0 && row < m_rows && column >= 0 && column < m_columns;
    m_selectedRow = inside ? row : -1;
    m_selectedColumn = inside ? column : -1;
    update();
}

QRect KIMatrix::cellFrameAtRow(int row, int column) const
{
    return QRect(QPoint(column * (m_cellSize.width() + m_spacing.width()), row * (m_cellSize.height() + m_spacing.height())), m_cellSize);
}

bool KIMatrix::getRowColumnForPoint(QPoint point, int* row, int* column) const
{
    // With the default sizes x = -34 would give column -1, whose computed frame contains the
    // point, so negative points are refused first.
    if (point.x() < 0 || point.y() < 0)
        return false;
    const int r = point.y() / (m_cellSize.height() + m_spacing.height());
    const int c = point.x() / (m_cellSize.width() + m_spacing.width());
    // Division counts the gap with the cell before it: by default x = 33 gives column 0, whose
    // frame ends at 31, so the point is refused.
    if (r >= m_rows || c >= m_columns || !cellFrameAtRow(r, c).contains(point))
        return false;
    *row = r;
    *column = c;
    return true;
}

QSize KIMatrix::sizeHint() const
{
    if (!m_rows || !m_columns)
        return {0, 0};
    // Spacing lies only between cells: three default columns need 3 * 32 + 2 * 2 = 100 pixels.
    return {m_columns * m_cellSize.width() + (m_columns - 1) * m_spacing.width(),
            m_rows * m_cellSize.height() + (m_rows - 1) * m_spacing.height()};
}

void KIMatrix::drawCell(QPainter& painter, int, int, const QRect& frame, bool selected)
{
    painter.setPen(QPen(palette().color(selected ? QPalette::Highlight : QPalette::Mid), selected ? 2 : 1));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

void KIMatrix::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int row = 0; row < m_rows; ++row)
        for (int column = 0; column < m_columns; ++column)
            drawCell(painter, row, column, cellFrameAtRow(row, column), row == m_selectedRow && column == m_selectedColumn);
}

void KIMatrix::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    int column = -1;
    if (event->button() != Qt::LeftButton || !getRowColumnForPoint(event->position().toPoint(), &row, &column)) {
        QWidget::mousePressEvent(event);
        return;
    }
    selectCellAtRow(row, column);
    emit action(row, column);
}

void KIMatrix::keyPressEvent(QKeyEvent* event)
{
    int row = std::max(m_selectedRow, 0);
    int column = std::max(m_selectedColumn, 0);
    switch (event->key()) {
    case Qt::Key_Left: column = std::max(column - 1, 0); break;
    case Qt::Key_Right: column = std::min(column + 1, m_columns - 1); break;
    case Qt::Key_Up: row = std::max(row - 1, 0); break;
    case Qt::Key_Down: row = std::min(row + 1, m_rows - 1); break;
    default: QWidget::keyPressEvent(event); return;
    }
    // In an empty grid the upper limits above come out as -1, so nothing is selected or sent. At
    // an edge the action is sent again for the same cell.
    if (m_rows && m_columns) {
        selectCellAtRow(row, column);
        emit action(row, column);
    }
}
