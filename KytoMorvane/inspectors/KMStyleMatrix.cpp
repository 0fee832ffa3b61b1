/*
 * Keeps a grid of swatch cells in one row-by-row vector and turns mouse input into selection,
 * style drags or the opening of inspector panes. Qt presses are translated into events and handed
 * to a tracking routine that pulls the following events itself until the button is released. The
 * selection lives in each cell's own state flag, which drawing, drags and selection queries all
 * read. The vector must match the row and column counts held by the base matrix, so both are
 * renewed together.
 */
#include "inspectors/KMStyleMatrix.h"

#include "AppKit/Event.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/QtEventSource.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QDropEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>

#include <cmath>

namespace {

// The panes of the inspector list are named under this prefix.
const QString kPaneIdentifierPrefix = QStringLiteral("com.morvane.KytoMorvane");

} // namespace

const QString KMStyleMatrix::StylePboardType = QStringLiteral("KytoMorvane Style Format");

KMStyleMatrix::KMStyleMatrix(QWidget* parent) : KIMatrix(parent)
{
    setCellSize(QSize(kCellSide, kCellSide));
    setIntercellSpacing(QSize(0, 0));
    // Swatches are clicked and dragged, never typed at.
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(false);
}

KMStyleMatrix::~KMStyleMatrix() = default;

// Called for each cell when the rows are renewed, so a subclass can supply its own cell type by
// overriding it.
std::unique_ptr<KMStyleCell> KMStyleMatrix::makeCell() const { return std::make_unique<KMStyleCell>(); }

// Destroys the old cells, so pointers obtained earlier from the cell lookups are invalid
// afterwards. Negative counts become 0 and give an empty matrix.
void KMStyleMatrix::renewStyleRows(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    m_cells.clear();
    for (int i = 0; i < rows * columns; ++i)
        m_cells.push_back(makeCell());
    renewRows(rows, columns);
    resize(sizeHint());
}

KMStyleCell* KMStyleMatrix::cellAtRow(int row, int column) const
{
    // The column needs its own check: with 3 columns, row 0 and column 3 would otherwise give
    // index 3, the first cell of row 1.
    if (row < 0 || column < 0 || row >= numberOfRows() || column >= numberOfColumns())
        return nullptr;
    return cellAtIndex(row * numberOfColumns() + column);
}

KMStyleCell* KMStyleMatrix::cellAtIndex(int index) const
{
    return index >= 0 && index < numberOfCells() ? m_cells[std::size_t(index)].get() : nullptr;
}

// The matrix keeps ownership; the pointers last only until the rows are renewed.
QList<KMStyleCell*> KMStyleMatrix::selectedCells() const
{
    QList<KMStyleCell*> cells;
    for (const auto& cell : m_cells)
        if (cell->state())
            cells.append(cell.get());
    return cells;
}

KMStyleCell* KMStyleMatrix::selectedCell() const
{
    const QList<KMStyleCell*> cells = selectedCells();
    return cells.isEmpty() ? nullptr : cells.first();
}

void KMStyleMatrix::deselectAllStyleCells()
{
    for (const auto& cell : m_cells)
        cell->setState(false);
    update();
}

bool KMStyleMatrix::rowColumnForPoint(QPointF point, int* row, int* column, bool clamp) const
{
    // An empty matrix has no cell to clamp to, so this fails even when clamping is asked for.
    if (!numberOfRows() || !numberOfColumns())
        return false;
    // Floor, not truncation: with 26-point cells, -5 gives row -1 and counts as outside, while a
    // plain cast would give row 0.
    int r = int(std::floor(point.y() / cellSize().height()));
    int c = int(std::floor(point.x() / cellSize().width()));
    const bool inside = r >= 0 && c >= 0 && r < numberOfRows() && c < numberOfColumns();
    // On failure the row and column are left unwritten, so callers set them beforehand.
    if (!inside && !clamp)
        return false;
    *row = std::clamp(r, 0, numberOfRows() - 1);
    *column = std::clamp(c, 0, numberOfColumns() - 1);
    return true;
}

QStringList KMStyleMatrix::preferredInspectorIdentifiers(quint32 kinds)
{
    QStringList panes;
    const auto add = [&panes](const QString& identifier) {
        if (!panes.contains(identifier))
            panes.append(identifier);
    };
    // Four kinds share one pane. A mask of fill and stroke (0x3) gives the stroke pane first, then
    // the fill pane.
    if (kinds & (KMStyleCell::StrokeStyle | KMStyleCell::ShapeStyle | KMStyleCell::LineTypeStyle | KMStyleCell::LineEndsStyle))
        add(kPaneIdentifierPrefix + QStringLiteral(".StrokeLineInspector"));
    if (kinds & KMStyleCell::FillStyle)
        add(kPaneIdentifierPrefix + QStringLiteral(".FillInspector"));
    if (kinds & KMStyleCell::ShadowStyle)
        add(kPaneIdentifierPrefix + QStringLiteral(".ShadowInspector"));
    if (kinds & KMStyleCell::ImageStyle)
        add(kPaneIdentifierPrefix + QStringLiteral(".ImageInspector"));
    if (kinds & KMStyleCell::TextPositionStyle)
        add(kPaneIdentifierPrefix + QStringLiteral(".TextPositionInspector"));
    if (kinds & KMStyleCell::FontStyle)
        add(QStringLiteral("Font"));
    return panes;
}

void KMStyleMatrix::showPreferredInspectors(const KMStyleCell* cell)
{
    if (!cell || !cell->graphic())
        return;
    const QStringList panes = preferredInspectorIdentifiers(cell->cellStyle());
    KIInspectorRegistry::sharedInspector().forceInspectorsVisible(QSet<QString>(panes.begin(), panes.end()));
}

// Blocks until the gesture ends, taking further events from the source. The order of the tests
// matters: double click, drag out, Command toggle, then tracked selection.
void KMStyleMatrix::mouseDown(const Event& event, EventSource& source)
{
    int row = 0;
    int column = 0;
    if (!rowColumnForPoint(event.locationInView, &row, &column, true))
        return;
    KMStyleCell* clicked = cellAtRow(row, column);
    if (event.clickCount >= 2) {
        showPreferredInspectors(clicked);
        return;
    }
    const bool shift = event.has(ModifierFlag::Shift);
    const bool command = event.has(ModifierFlag::Command);
    // Looks at the next event without taking it from the queue, so the tracking loop below still
    // receives it when no drag out begins.
    if (!shift && !command) {
        const std::optional<Event> next =
            source.nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged, EventSource::distantFuture, false);
        if (next && next->type == EventType::LeftMouseDragged) {
            const QPointF moved = next->locationInView - event.locationInView;
            // In a horizontal matrix every drag carries the style out. Otherwise only a mostly
            // sideways one does: a move of (5, 2) drags, while (2, 5) goes on to select.
            if (m_isHorizontal || std::abs(moved.x()) > std::abs(moved.y())) {
                if (clicked && clicked->graphic() && !clicked->isTransparent())
                    dragCellAtRow(row, column, event, QPointF(), source);
                return;
            }
        }
    }
    if (command) {
        if (clicked && clicked->graphic() && !clicked->isTransparent())
            clicked->setState(!clicked->state());
        update();
        return;
    }
    // Recorded before anything is cleared, because each tracking step rebuilds the selection from
    // this list. Its indexes are in ascending order.
    QList<int> previous;
    for (int i = 0; i < numberOfCells(); ++i)
        if (m_cells[std::size_t(i)]->state())
            previous.append(i);
    if (!shift)
        deselectAllStyleCells();
    std::optional<Event> current = event;
    // The first pass handles the press itself, so a click without movement still selects. The loop
    // ends at the button's release or when the source has no event to give.
    while (current) {
        int r = 0;
        int c = 0;
        rowColumnForPoint(current->locationInView, &r, &c, true);
        selectRun(previous, row * numberOfColumns() + column, r * numberOfColumns() + c, shift && !previous.isEmpty(), row,
                  column, r, c);
        // Paints at once; an update would wait for Qt's event loop, which this loop is holding up.
        repaint();
        if (current->type == EventType::LeftMouseUp)
            break;
        current = source.nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp);
    }
    // A lone swatch is never left selected.
    if (numberOfCells() == 1)
        deselectAllStyleCells();
}

// Starts from nothing on each step, so cells drop out again when the pointer moves back. Extending
// requires a non-empty previous list, which the caller ensures.
void KMStyleMatrix::selectRun(const QList<int>& previous, int, int current, bool extending, int anchorRow, int anchorColumn,
                              int row, int column)
{
    for (const auto& cell : m_cells)
        cell->setState(false);
    const auto select = [this](int index) {
        KMStyleCell* cell = cellAtIndex(index);
        if (cell && cell->graphic() && !cell->isTransparent())
            cell->setState(true);
    };
    if (!extending) {
        // Selects the rectangle between the two corners in either direction. With 3 columns, going
        // from (0, 0) to (1, 1) selects indexes 0, 1, 3 and 4.
        for (int r = std::min(anchorRow, row); r <= std::max(anchorRow, row); ++r)
            for (int c = std::min(anchorColumn, column); c <= std::max(anchorColumn, column); ++c)
                select(r * numberOfColumns() + c);
        return;
    }
    for (int index : previous)
        select(index);
    // The run starts at the lowest earlier index, not at the pressed cell. With 2 and 5 selected
    // before, reaching 7 selects 2 to 7, and reaching 0 selects 0 to 2 and keeps 5.
    const int first = previous.first();
    for (int index = std::min(first, current); index <= std::max(first, current); ++index)
        select(index);
}

QVariantMap KMStyleMatrix::styleDictionaryForDragOfCell(int row, int column) const
{
    QVariantMap style;
    KMStyleCell* dragged = cellAtRow(row, column);
    if (!dragged)
        return style;
    if (dragged->state()) {
        // The dragged cell's graphic names the type: it writes first.
        dragged->addPropertyListRepresentation(style);
        for (KMStyleCell* cell : selectedCells())
            cell->addPropertyListRepresentation(style);
    } else {
        dragged->addPropertyListRepresentation(style);
    }
    return style;
}

QImage KMStyleMatrix::dragImageForCells(const QList<KMStyleCell*>& cells) const
{
    const bool whole = cells.size() > 1;
    const QSize size = whole ? sizeHint() : cellSize();
    // Two pixels per point, so a single 26-point cell gives an image 52 pixels wide.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int i = 0; i < numberOfCells(); ++i) {
        KMStyleCell* cell = m_cells[std::size_t(i)].get();
        if (!cells.contains(cell))
            continue;
        const bool state = cell->state();
        // Switched off while drawing so the picture lacks the selection background, then put back.
        cell->setState(false);
        // Several cells keep their places in the matrix, with the others left transparent; a lone
        // cell is drawn at the origin.
        const QRect frame = whole ? cellFrameAtRow(i / numberOfColumns(), i % numberOfColumns()) : QRect(QPoint(), size);
        cell->drawWithFrame(painter, frame, palette());
        cell->setState(state);
    }
    return image;
}

bool KMStyleMatrix::dragCellAtRow(int row, int column, const Event& event, QPointF offset, EventSource& source)
{
    KMStyleCell* dragged = cellAtRow(row, column);
    if (!dragged || !dragged->graphic())
        return false;
    const QVariantMap style = styleDictionaryForDragOfCell(row, column);
    // Dragging an unselected cell carries that cell alone and leaves the selection as it was.
    const QList<KMStyleCell*> selected = dragged->state() ? selectedCells() : QList<KMStyleCell*>{dragged};
    const QImage image = dragImageForCells(selected);
    const QPoint origin = selected.size() > 1 ? QPoint() : cellFrameAtRow(row, column).topLeft();
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    pasteboard.declareTypes({StylePboardType});
    pasteboard.setPropertyList(style, StylePboardType);
    // Measured in image pixels from the image's corner. For a lone cell at (26, 0) pressed at (30,
    // 10) with no offset, (4, 10) becomes (8, 20).
    const QPointF hotSpot = (event.locationInView - QPointF(origin) - offset) * image.devicePixelRatio();
    return source.dragImage(image, hotSpot.toPoint(), pasteboard);
}

void KMStyleMatrix::answerStyleDrag(QDropEvent& event, bool accepted)
{
    if (accepted) {
        // Set before a plain accept, which keeps this action; accepting the proposed action would
        // replace it.
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
}

QString KMStyleMatrix::toolTipAtPoint(QPoint point) const
{
    int row = 0;
    int column = 0;
    // Not clamped, so a point beyond the cells gives no tooltip instead of that of the nearest
    // swatch.
    if (!rowColumnForPoint(point, &row, &column, false))
        return {};
    const KMStyleCell* cell = cellAtRow(row, column);
    return cell && cell->graphic() && !cell->isTransparent() ? cell->toolTipString() : QString();
}

// The selected flag passed in is ignored, since the cell's own state decides how it looks.
void KMStyleMatrix::drawCell(QPainter& painter, int row, int column, const QRect& frame, bool)
{
    if (KMStyleCell* cell = cellAtRow(row, column))
        cell->drawWithFrame(painter, frame, palette());
}

bool KMStyleMatrix::event(QEvent* event)
{
    // Handled here because the text depends on the cell under the pointer. An empty text hides a
    // tooltip still showing from another cell.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAtPoint(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return KIMatrix::event(event);
}

void KMStyleMatrix::deliverPress(QMouseEvent* qtEvent, int clickCount)
{
    if (qtEvent->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(qtEvent);
        return;
    }
    // Translates the press in every case, but supplies the following events only when no other
    // source has been set.
    QtEventSource own(this);
    std::optional<Event> press = own.eventFromQtEvent(this, qtEvent);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    // Raises the count to at least the caller's, so a double-click event arrives as 2 even if the
    // source counted 1.
    press->clickCount = std::max(press->clickCount, clickCount);
    mouseDown(*press, m_eventSource ? *m_eventSource : own);
}

void KMStyleMatrix::mousePressEvent(QMouseEvent* event) { deliverPress(event, 1); }

// Each press has an event source of its own, which cannot count clicks: Qt's double-click event
// is the second click.
void KMStyleMatrix::mouseDoubleClickEvent(QMouseEvent* event) { deliverPress(event, 2); }

// Goes straight to QWidget, past the base matrix, so the key is ignored here and passes on to the
// parent.
void KMStyleMatrix::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
