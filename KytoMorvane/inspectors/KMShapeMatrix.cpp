/*
 * Keeps the shape cells beside the base grid, which holds the layout and the selection, and turns
 * pointer events into a selected cell and an action. renewShapeRows has to run before cells can be
 * reached, since lookups take their bounds from the base grid and their data from the vector. A
 * left press is posted to the event source and trackMouse reads from there until the release, so
 * the press handler does not return before tracking is over.
 */
#include "inspectors/KMShapeMatrix.h"

#include "shapes/Shape.h"

#include "AppKit/QtEventSource.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

KMShapeMatrix::KMShapeMatrix(QWidget* parent) : KIMatrix(parent)
{
    setCellSize(QSize(kCellSide, kCellSide));
    setIntercellSpacing(QSize(0, 0));
    setFocusPolicy(Qt::ClickFocus); // no tabbing between the palette's cells
}

void KMShapeMatrix::renewShapeRows(int rows, int columns)
{
    // The vector must hold rows times columns cells, because cellAtRow checks against the grid's
    // counts and not the vector's size. Negative counts become 0. Cell pointers handed out earlier
    // are invalid after this.
    m_cells.assign(std::size_t(std::max(rows, 0)) * std::size_t(std::max(columns, 0)), KMShapeCell());
    deselectAllCells();
    renewRows(rows, columns);
    resize(sizeHint());
}

KMShapeCell* KMShapeMatrix::cellAtRow(int row, int column)
{
    if (row < 0 || column < 0 || row >= numberOfRows() || column >= numberOfColumns())
        return nullptr;
    // With 6 columns, row 2 and column 3 give element 2 * 6 + 3 = 15.
    return &m_cells[std::size_t(row) * std::size_t(numberOfColumns()) + std::size_t(column)];
}

const KMShapeCell* KMShapeMatrix::cellAtRow(int row, int column) const
{
    return const_cast<KMShapeMatrix*>(this)->cellAtRow(row, column);
}

KMShapeCell* KMShapeMatrix::selectedCell() { return cellAtRow(selectedRow(), selectedColumn()); }

void KMShapeMatrix::selectCellWithShapeSimilarTo(const Shape* shape)
{
    deselectAllCells();
    if (!shape)
        return;
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < numberOfColumns(); ++column)
            if (const Shape* candidate = cellAtRow(row, column)->representedObject(); candidate && candidate->isSimilarToShape(*shape)) {
                selectCellAtRow(row, column);
                return;
            }
}

void KMShapeMatrix::trackMouse(EventSource& source, const std::function<QPointF(const Event&)>& locate)
{
    for (;;) {
        const std::optional<Event> next =
            source.nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp | EventMasks::LeftMouseDown);
        if (!next)
            return;
        int row = -1;
        int column = -1;
        // A cell without a picture deselects just as the outside does. The release runs through
        // here too, so its own position decides whether the action goes out.
        if (getRowColumnForPoint(locate(*next).toPoint(), &row, &column) && cellAtRow(row, column)->isEnabled())
            selectCellAtRow(row, column);
        else
            deselectAllCells();
        if (next->type == EventType::LeftMouseUp) {
            if (selectedCell())
                sendAction();
            return;
        }
    }
}

void KMShapeMatrix::drawCell(QPainter& painter, int row, int column, const QRect& frame, bool selected)
{
    const bool focused = window()->isActiveWindow() && hasFocus();
    cellAtRow(row, column)->drawWithFrame(painter, frame, selected, focused, palette());
}

bool KMShapeMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int row = -1;
        int column = -1;
        if (getRowColumnForPoint(help->pos(), &row, &column) && !cellAtRow(row, column)->toolTip().isEmpty())
            QToolTip::showText(help->globalPos(), cellAtRow(row, column)->toolTip(), this, cellFrameAtRow(row, column));
        else
            QToolTip::hideText();
        return true;
    }
    return KIMatrix::event(event);
}

void KMShapeMatrix::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // own converts the Qt event even when another source is set. The tracking loop reads from
    // source alone, so the press has to be posted there for the loop to see it.
    QtEventSource own(this);
    EventSource& source = m_eventSource ? *m_eventSource : own;
    const std::optional<Event> press = own.eventFromQtEvent(this, event);
    if (!press)
        return;
    // The press itself selects the cell under it.
    source.postEvent(Event::mouse(EventType::LeftMouseDragged, press->locationInView), true);
    trackMouse(source, [](const Event& e) { return e.locationInView; });
}

void KMShapeMatrix::keyPressEvent(QKeyEvent* event)
{
    // The panel's loop takes the keys while the palette is open; a palette outside it keeps
    // its selection.
    QWidget::keyPressEvent(event);
}
