/*
 * Lays titled cells out in a grid and translates between grid places and the model values they
 * stand for. Titles and tags sit in one list in row order, so a place is turned into an index
 * whenever a tag is looked up or a title drawn. Disabling is recorded by tag, and both the mouse
 * handler and the drawing consult that record.
 */
#include "inspectors/KMTagMatrix.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kTagMatrixPadding = 6; // points around a cell's title

} // namespace

KMTagMatrix::KMTagMatrix(int rows, int columns, QList<Cell> cells, QWidget* parent) : KIMatrix(parent), m_cells(std::move(cells))
{
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const Cell& cell : std::as_const(m_cells))
        width = std::max(width, metrics.horizontalAdvance(cell.title));
    // Cells share the size of the widest title: at 80 wide and 16 high, each is 92 by 22, with six
    // on either side and three above and below.
    setCellSize(QSize(width + 2 * kTagMatrixPadding, metrics.height() + kTagMatrixPadding));
    renewRows(rows, columns);
    // Titles cut short would hide the choices: the matrix keeps its full size in any layout.
    setMinimumSize(sizeHint());
}

int KMTagMatrix::tagOfCell(int row, int column) const
{
    // Negative places are answered too, so selectedTag can pass its row and column on unchecked.
    if (row < 0 || column < 0 || row >= numberOfRows() || column >= numberOfColumns())
        return -1;
    const qsizetype index = qsizetype(row) * numberOfColumns() + column;
    // The grid may have more places than cells. In a 2 by 2 grid, row 1, column 1 is index 3,
    // which has no cell when three were given.
    return index < m_cells.size() ? m_cells[index].tag : -1;
}

void KMTagMatrix::selectCellWithTag(int tag)
{
    // A tag of -1 must not be searched for, since places without a cell report -1 as well. Among
    // duplicate tags the first in row order wins.
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < numberOfColumns(); ++column)
            if (tag != -1 && tagOfCell(row, column) == tag) {
                selectCellAtRow(row, column);
                return;
            }
    deselectAllCells();
}

QRect KMTagMatrix::cellFrameWithTag(int tag) const
{
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < numberOfColumns(); ++column)
            if (tagOfCell(row, column) == tag)
                return cellFrameAtRow(row, column);
    return {};
}

void KMTagMatrix::setCellEnabled(int tag, bool enabled)
{
    if (enabled == isCellEnabled(tag))
        return;
    if (enabled)
        m_disabledTags.remove(tag);
    else
        m_disabledTags.insert(tag);
    update();
}

void KMTagMatrix::mousePressEvent(QMouseEvent* event)
{
    int row = -1, column = -1;
    // Returns before the base class sees the press, so the current selection stays.
    if (getRowColumnForPoint(event->position().toPoint(), &row, &column) && !isCellEnabled(tagOfCell(row, column)))
        return;
    KIMatrix::mousePressEvent(event);
}

void KMTagMatrix::drawCell(QPainter& painter, int row, int column, const QRect& frame, bool selected)
{
    if (selected)
        painter.fillRect(frame, palette().color(QPalette::Highlight).lighter(160));
    KIMatrix::drawCell(painter, row, column, frame, selected);
    const qsizetype index = qsizetype(row) * numberOfColumns() + column;
    if (index >= m_cells.size())
        return;
    const bool cellEnabled = isEnabled() && isCellEnabled(m_cells[index].tag);
    // The colour group is named explicitly because a single disabled cell must look dimmed while
    // the widget itself is enabled.
    painter.setPen(palette().color(cellEnabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(frame, Qt::AlignCenter, m_cells[index].title);
}
