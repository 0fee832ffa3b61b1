/*
 * Shows kinds of graphic as a grid of cells and turns mouse, key and drop events into changes on
 * the canvases. The cells sit in one row-major list; a point is mapped to a row and column, then
 * to a cell, and selection changes go through the cell's setState. The Qt handlers translate their
 * events into Event and Pasteboard values and pass them to mouseDown, keyDown, acceptsDrop and
 * concludeDragOperation. The list and the base matrix's row and column counts are separate, so
 * renewCellRows has to bring them back in step after cells are inserted or removed.
 */
#include "inspectors/GraphicMatrix.h"

#include "inspectors/InspectorPanel.h"
#include "inspectors/KMStyleCell.h"
#include "inspectors/KMStyleMatrix.h"
#include "inspectors/SelectionInspector.h"

#include "drawing/KMClipboardRenderer.h"
#include "drawing/KMGraphic2Image.h"
#include "tools/PasteboardHelper.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/TableGroup.h"

#include "AppKit/Event.h"
#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/QtEventSource.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace {

constexpr qreal kAutoscrollMargin = 5; // points around the pointer kept in view

} // namespace

GraphicMatrix::GraphicMatrix(QWidget* parent) : KIMatrix(parent)
{
    setCellSize(GraphicCell::cellSize());
    setIntercellSpacing(QSize(0, 0));
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

GraphicMatrix::~GraphicMatrix() = default;

// An index outside the list gives null, including the -1 that indexOfCell returns for an unknown
// cell.
GraphicCell* GraphicMatrix::cellAtIndex(int index) const
{
    return index >= 0 && index < numberOfCells() ? m_cells[std::size_t(index)].get() : nullptr;
}

GraphicCell* GraphicMatrix::cellAtRow(int row, int column) const
{
    // The column check stops a column past the end from wrapping into the next row: with 4
    // columns, row 0 and column 4 would otherwise give index 4, which is row 1, column 0.
    if (row < 0 || column < 0 || row >= numberOfRows() || column >= numberOfColumns())
        return nullptr;
    return cellAtIndex(row * numberOfColumns() + column);
}

int GraphicMatrix::indexOfCell(const GraphicCell* cell) const
{
    for (int i = 0; i < numberOfCells(); ++i)
        if (m_cells[std::size_t(i)].get() == cell)
            return i;
    return -1;
}

// Takes ownership of the cell. An index out of range is clamped, so 99 on a list of 3 appends.
void GraphicMatrix::insertCell(std::unique_ptr<GraphicCell> cell, int index)
{
    index = std::clamp(index, 0, numberOfCells());
    m_cells.insert(m_cells.begin() + index, std::move(cell));
}

void GraphicMatrix::removeCellAtIndex(int index)
{
    if (index >= 0 && index < numberOfCells())
        m_cells.erase(m_cells.begin() + index);
}

void GraphicMatrix::removeAllCells() { m_cells.clear(); }

// Fits the list to the grid: 7 kinds in 2 rows of 4 get one empty cell for the eighth place.
// Trimming works from the end and stops at the first cell that has a graphic, so a grid too small
// for its kinds keeps the surplus cells in the list, where cellAtRow does not reach them.
void GraphicMatrix::renewCellRows(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    const std::size_t places = std::size_t(rows) * std::size_t(columns);
    while (m_cells.size() > places && !m_cells.back()->graphic())
        m_cells.pop_back();
    while (m_cells.size() < places)
        m_cells.push_back(std::make_unique<GraphicCell>());
    renewRows(rows, columns);
}

void GraphicMatrix::sizeToCells() { resize(sizeHint()); }

int GraphicMatrix::columnUnderPoint(QPointF point) const
{
    // With cells 50 points wide, x = 50 gives ceil(1) - 1 = 0 and x = 51 gives 2 - 1 = 1. At x = 0
    // the result is -1, which the clamp turns into 0.
    const int column = int(std::ceil(point.x() / cellSize().width())) - 1;
    return std::clamp(column, 0, std::max(numberOfColumns() - 1, 0));
}

int GraphicMatrix::rowUnderPoint(QPointF point) const
{
    const int row = int(std::ceil(point.y() / cellSize().height())) - 1;
    // With no rows the upper bound is held at 0, because std::clamp needs its bounds in order;
    // cellAtRow then answers null for the place.
    return std::clamp(row, 0, std::max(numberOfRows() - 1, 0));
}

GraphicCell* GraphicMatrix::cellUnderPoint(QPointF point) const
{
    return cellAtRow(rowUnderPoint(point), columnUnderPoint(point));
}

// Serves as the fixed end of a Shift run in mouseDown, so the run starts at the first cell that is
// on in list order, not at the one clicked last.
GraphicCell* GraphicMatrix::selectedCell() const
{
    for (const auto& cell : m_cells)
        if (cell->state() != 0)
            return cell.get();
    return nullptr;
}

void GraphicMatrix::deselectAllStateCells()
{
    for (const auto& cell : m_cells)
        cell->resetZeroState();
    deselectAllCells();
}

void GraphicMatrix::deselectAllGraphics()
{
    for (auto it = m_cells.rbegin(); it != m_cells.rend(); ++it)
        (*it)->setState(0);
    deselectAllCells();
}

// Accepts null so that callers can pass a cellAtRow result straight in, as for a click on a grid
// without cells.
void GraphicMatrix::setCellState(GraphicCell* cell, int state)
{
    if (cell)
        cell->setState(state);
}

void GraphicMatrix::scrollPointToVisible(QPointF point)
{
    // Stops at the nearest enclosing scroll area; without one nothing scrolls.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(this, 0, 0);
            // ensureVisible expects coordinates of the scrolled content widget, so the point is
            // mapped from this matrix to that widget first.
            const QPoint inScroll = mapTo(scroll->widget(), point.toPoint());
            scroll->ensureVisible(inScroll.x(), inScroll.y(), int(kAutoscrollMargin), int(kAutoscrollMargin));
            return;
        }
}

// The modifiers are tested in the order Shift, Option, Command. Shift with no cell on yet falls
// through to the later tests, and so acts as a plain click when no other modifier is held.
void GraphicMatrix::mouseDown(const Event& event, EventSource& source)
{
    const QPointF p = event.locationInView;
    const int row = rowUnderPoint(p);
    const int column = columnUnderPoint(p);
    GraphicCell* clicked = cellAtRow(row, column);
    GraphicCell* previous = selectedCell();
    if (event.has(ModifierFlag::Shift) && previous) {
        const int i0 = indexOfCell(previous);
        const int i1 = indexOfCell(clicked);
        const int step = i1 > i0 ? 1 : -1;
        // The loop stops short of the clicked cell: from 5 to 2 it turns on 5, 4 and 3, and the
        // line after it turns on 2. The test for i1 >= 0 skips the loop when no cell was clicked;
        // without it, an i1 of -1 would turn on everything back to the first cell.
        for (int i = i0; i1 >= 0 && i != i1; i += step)
            setCellState(cellAtIndex(i), 1);
        setCellState(clicked, 1);
    } else if (event.has(ModifierFlag::Option)) {
        deselectAllGraphics();
        setCellState(clicked, 1);
        update();
        dragFromEvent(event, source);
        return;
    } else if (event.has(ModifierFlag::Command)) {
        if (clicked)
            setCellState(clicked, clicked->state() != 0 ? 0 : 1);
    } else {
        deselectAllGraphics();
        setCellState(clicked, 1);
        // The tracking loop below stays inside this handler until the drag ends, so repaint draws
        // at once where update would merely schedule a paint.
        repaint();
        int lastRow = row;
        int lastColumn = column;
        // The press is the first event through the loop. Its row and column match the last ones,
        // so it just scrolls and repaints. A source that returns no event ends the tracking, as
        // releasing the button does.
        std::optional<Event> current = event;
        while (current) {
            const int r = rowUnderPoint(current->locationInView);
            const int c = columnUnderPoint(current->locationInView);
            if (r != lastRow || c != lastColumn) {
                // The rectangle is rebuilt from the pressed cell when the pointer enters another
                // one, so shrinking the drag turns cells off again. Pressing at row 0, column 1
                // and dragging to row 2, column 0 covers rows 0 to 2 of columns 0 and 1, six
                // cells.
                deselectAllGraphics();
                for (int i = std::min(row, r); i <= std::max(row, r); ++i)
                    for (int j = std::min(column, c); j <= std::max(column, c); ++j)
                        setCellState(cellAtRow(i, j), 1);
                lastRow = r;
                lastColumn = c;
            }
            scrollPointToVisible(current->locationInView);
            repaint();
            if (current->type == EventType::LeftMouseUp)
                break;
            current = source.nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp);
        }
    }
    update();
    if (m_selectionInspector)
        m_selectionInspector->switchModelsIfNeeded();
}

bool GraphicMatrix::keyDown(const Event& event)
{
    const QString characters = event.characters;
    const char16_t c = characters.isEmpty() ? 0 : characters.at(0).unicode();
    if (c != EventKeys::Delete && c != EventKeys::ForwardDelete)
        return false;
    // Gathers the graphics before deleting, so the walk over the cells is finished by the time
    // deleteGraphic runs, and the Refs keep a graphic alive until its turn. A graphic without a
    // document counts as deletable.
    QList<Ref<Graphic>> doomed;
    for (const auto& cell : m_cells)
        for (Graphic* graphic : cell->selectedGraphics()) {
            GraphDocument* document = graphic->graphDocument();
            if (!document || !document->readOnly())
                doomed.append(Ref<Graphic>(graphic));
        }
    for (const Ref<Graphic>& graphic : doomed)
        graphic->deleteGraphic();
    // True even when nothing was deleted, so that keyPressEvent does not hand a delete key on to
    // the base class.
    return true;
}

// Drags out the cell's representative, not the whole kind. A place without a graphic gives false
// and starts no drag.
bool GraphicMatrix::dragFromEvent(const Event& event, EventSource& source)
{
    GraphicCell* cell = cellUnderPoint(event.locationInView);
    if (!cell || !cell->graphic())
        return false;
    Graphic* g = cell->graphic();
    KMModel* canvas = g->model();
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QStringList types{PasteboardHelper::GraphicPboardType, Pasteboard::PDFType, Pasteboard::TIFFType};
    pasteboard.declareTypes(types);
    if (canvas) {
        PasteboardHelper::loadGraphics({g}, canvas, std::nullopt, 1.0f, nullptr, pasteboard);
        const QVariantMap dictionary = PasteboardHelper::propertyListDictionaryForGraphics({g}, canvas, std::nullopt, 1.0f, nullptr);
        KMClipboardRenderer::provideImageTypes(pasteboard, dictionary, types);
    }
    KMGraphic2Image renderer({Ref<Graphic>(g)}, canvas);
    renderer.setBackgroundColor(Qt::white);
    renderer.setDrawBackground(false);
    const QImage image = renderer.image();
    const QRect frame = cellFrameAtRow(rowUnderPoint(event.locationInView), columnUnderPoint(event.locationInView));
    // The hot spot is the press position within the cell: for a frame starting at (100, 70), a
    // press at (130, 90) gives (30, 20).
    const QPointF hotSpot = event.locationInView - QPointF(frame.topLeft());
    source.dragImage(image, hotSpot.toPoint(), pasteboard);
    return true;
}

bool GraphicMatrix::acceptsDrop(const Pasteboard& pasteboard, QPointF point) const
{
    if (pasteboard.availableTypeFromArray({KMStyleMatrix::StylePboardType}) != KMStyleMatrix::StylePboardType)
        return false;
    const int row = rowUnderPoint(point);
    const int column = columnUnderPoint(point);
    GraphicCell* cell = cellAtRow(row, column);
    if (!cell || !GraphicCell::imageWellFrameForCellFrame(cellFrameAtRow(row, column)).contains(point.toPoint()))
        return false;
    const auto& graphics = cell->graphics();
    // One unlocked graphic that has a style or is a TableGroup is enough. The style's contents are
    // not looked at here; concludeDragOperation checks them at the drop.
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
        Graphic* graphic = it->get();
        if (!graphic->isLocked() && (graphic->style() || dynamic_cast<TableGroup*>(graphic)))
            return true;
    }
    return false;
}

bool GraphicMatrix::concludeDragOperation(const Pasteboard& pasteboard, QPointF point)
{
    // Styles travel as plain property lists, never as archived objects.
    const QVariant style = pasteboard.propertyListForType(KMStyleMatrix::StylePboardType);
    if (style.typeId() != QMetaType::QVariantMap || !KMStyleCell::isReadableStyleDictionary(style.toMap()))
        return false;
    const int row = rowUnderPoint(point);
    const int column = columnUnderPoint(point);
    GraphicCell* cell = cellAtRow(row, column);
    if (!cell || !cell->graphic() || !GraphicCell::imageWellFrameForCellFrame(cellFrameAtRow(row, column)).contains(point.toPoint()))
        return false;
    // A kind may have graphics on several canvases: each gets its own change batch.
    QList<KMModel*> canvases;
    // This copy keeps the graphics alive and the list fixed while styles are applied, even if the
    // cell's own list changes meanwhile.
    QList<Ref<Graphic>> graphics(cell->graphics().begin(), cell->graphics().end());
    for (const Ref<Graphic>& graphic : graphics)
        if (KMModel* canvas = graphic->model(); canvas && !canvases.contains(canvas))
            canvases.append(canvas);
    const QVariantMap dictionary = style.toMap();
    // The function returns how many graphics took the style: of 3 with one locked and the others
    // able to take it, the count is 2 and the drop is reported as taken.
    const int changed = InspectorPanel::changeInBatches(canvases, QStringLiteral("Set Style"), false, [&graphics, &dictionary] {
        int count = 0;
        for (const Ref<Graphic>& graphic : graphics)
            if (!graphic->isLocked() && graphic->canApplyStyle(dictionary)) {
                graphic->applyStyle(dictionary);
                ++count;
            }
        return count;
    });
    update();
    return changed > 0;
}

void GraphicMatrix::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const bool focused = window()->isActiveWindow() && hasFocus();
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < numberOfColumns(); ++column)
            if (GraphicCell* cell = cellAtRow(row, column))
                cell->drawWithFrame(painter, cellFrameAtRow(row, column), focused, palette());
}

void GraphicMatrix::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Serves as the event source when none was set. It can live on the stack because mouseDown
    // does its tracking before it returns.
    QtEventSource own(this);
    const std::optional<Event> press = own.eventFromQtEvent(this, event);
    if (press && press->type == EventType::LeftMouseDown)
        mouseDown(*press, m_eventSource ? *m_eventSource : own);
}

void GraphicMatrix::keyPressEvent(QKeyEvent* event)
{
    QtEventSource own(this);
    const std::optional<Event> key = own.eventFromQtEvent(this, event);
    if (!key || !keyDown(*key))
        KIMatrix::keyPressEvent(event);
}

void GraphicMatrix::dragEnterEvent(QDragEnterEvent* event)
{
    KMStyleMatrix::answerStyleDrag(*event, acceptsDrop(Pasteboard::pasteboardForMimeData(event->mimeData()), event->position()));
}

void GraphicMatrix::dragMoveEvent(QDragMoveEvent* event)
{
    // The test from dragEnterEvent runs again on moves, since the pointer may pass from a cell
    // that can take the style to one that can't.
    KMStyleMatrix::answerStyleDrag(*event, acceptsDrop(Pasteboard::pasteboardForMimeData(event->mimeData()), event->position()));
}

void GraphicMatrix::dropEvent(QDropEvent* event)
{
    KMStyleMatrix::answerStyleDrag(*event, concludeDragOperation(Pasteboard::pasteboardForMimeData(event->mimeData()), event->position()));
}
