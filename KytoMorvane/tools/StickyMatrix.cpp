/*
 * Keeps a grid of button cells, turns presses into a selection with a sticky state, and paints the
 * result. mousePressEvent translates the Qt event and passes it to the left or right handler,
 * which changes the on flags, m_selected and the sticky marks; the action callback then reads
 * them. m_currentEvent is there for that callback and is cleared once the press is over.
 * sizeToCells has to run after cells, tools or the folding preference change, because hit testing
 * and tool-row drawing depend on the m_size it stores. Drags go to the delegate.
 */
#include "tools/StickyMatrix.h"

#include "tools/KMTool.h"
#include "tools/KMToolNotifications.h"
#include "tools/StickyMatrixDelegate.h"

#include "AppKit/QtEventSource.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
constexpr ModifierFlags kAddToSelectionModifiers = ModifierFlags(ModifierFlag::Shift) | ModifierFlag::Command;
constexpr qreal kButtonStickOutTolerance = 5;   // points a tool-row cell may stick out and still draw
constexpr qreal kButtonTopPartFraction = 0.57;  // of the face height, drawn in the light colour
constexpr qreal kButtonLowerPartBrightness = 0.9;
constexpr qreal kInactiveDividerOpacity = 0.75;


QColor buttonWhite(qreal white)
{
    return QColor::fromRgbF(float(white), float(white), float(white));
}
} // namespace

StickyMatrix::StickyMatrix(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

// Defined here because the header only forward-declares EventSource and QMenu, and the unique_ptr
// members need the full types to delete them.
StickyMatrix::~StickyMatrix() = default;

void StickyMatrix::setCellCount(int count)
{
    // A negative count acts as 0. Cells are added and removed at the end, and pointers to the
    // remaining ones stay valid because the vector holds them by unique_ptr.
    count = std::max(count, 0);
    while (int(m_cells.size()) > count)
        m_cells.pop_back();
    while (int(m_cells.size()) < count)
        m_cells.push_back(std::make_unique<StickyButtonCell>());
    if (m_selected >= count)
        m_selected = -1;
}

StickyButtonCell* StickyMatrix::cellAt(int index) const
{
    return index >= 0 && index < int(m_cells.size()) ? m_cells[std::size_t(index)].get() : nullptr;
}

StickyButtonCell* StickyMatrix::cellAtRowColumn(int row, int column) const
{
    // The column needs its own check: with 4 columns, row 0 and column 5 would give index 5, a
    // cell of the next row. A row that is too large is caught by cellAt.
    if (row < 0 || column < 0 || column >= columns())
        return nullptr;
    return cellAt(row * columns() + column);
}

int StickyMatrix::indexOfCell(const StickyButtonCell* cell) const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i].get() == cell)
            return int(i);
    return -1;
}

void StickyMatrix::setColumns(int columns)
{
    m_columns = std::max(columns, 0);
}

int StickyMatrix::columns() const
{
    // At least 1 even without cells, since rows() and the index arithmetic divide by it.
    return m_columns > 0 ? m_columns : std::max(cellCount(), 1);
}

int StickyMatrix::rows() const
{
    // Rounds up, so 7 cells in 3 columns need (7 + 2) / 3 = 3 rows; no cells give 0.
    return (cellCount() + columns() - 1) / columns();
}

bool StickyMatrix::rowColumnOfCell(const StickyButtonCell* cell, int* row, int* column) const
{
    // For a cell of another matrix, or null, row and column are left untouched.
    const int index = indexOfCell(cell);
    if (index < 0)
        return false;
    *row = index / columns();
    *column = index % columns();
    return true;
}

QRectF StickyMatrix::cellFrameAt(int index) const
{
    // With 3 columns of 28 x 32 cells and no spacing, index 5 is row 1, column 2, so its frame
    // starts at (56, 32).
    const int row = index / columns();
    const int column = index % columns();
    return {column * (m_cellSize.width() + m_spacing.width()), row * (m_cellSize.height() + m_spacing.height()),
            m_cellSize.width(), m_cellSize.height()};
}

int StickyMatrix::indexOfCellAtPoint(QPointF point) const
{
    // The test against m_size keeps folded cells from being hit. QRectF::contains includes the
    // edges, so a point on the border of two cells goes to the lower index.
    for (int i = 0; i < cellCount(); ++i)
        if (cellFrameAt(i).contains(point) && point.x() < m_size.width() && point.y() < m_size.height())
            return i;
    return -1;
}

void StickyMatrix::setControlSize(bool small)
{
    if (small == m_isSmall)
        return;
    // The flag has to be set first, as cellSizeForControlSize reads it, and sizeToCells then works
    // from the new cell size.
    m_isSmall = small;
    m_cellSize = cellSizeForControlSize();
    sizeToCells();
    update();
}

bool StickyMatrix::isSticky() const
{
    const StickyButtonCell* cell = selectedCell();
    return cell && cell->isSticky();
}

void StickyMatrix::selectCellAt(int index)
{
    // An index out of range turns every cell off and stores -1, which is how deselectAllCells
    // works. Sticky marks are not touched here.
    for (int i = 0; i < cellCount(); ++i)
        cellAt(i)->setOn(i == index);
    m_selected = cellAt(index) ? index : -1;
    update();
}

void StickyMatrix::selectCellAtRowColumn(int row, int column)
{
    const StickyButtonCell* cell = cellAtRowColumn(row, column);
    selectCellAt(cell ? indexOfCell(cell) : -1);
}

void StickyMatrix::deselectAllCells()
{
    selectCellAt(-1);
}

void StickyMatrix::stickySelectCell(StickyButtonCell* cell, bool sendAction)
{
    selectCell(cell, true, sendAction);
}

void StickyMatrix::stickySelectCellAtRowColumn(int row, int column, bool send)
{
    stickySelectCell(cellAtRowColumn(row, column), send);
}

void StickyMatrix::nonstickySelectCellAtRowColumn(int row, int column)
{
    // Must come before the selection moves, because selectedCell() then returns the new cell.
    if (StickyButtonCell* selected = selectedCell())
        selected->setIsSticky(false);
    selectCellAtRowColumn(row, column);
}

void StickyMatrix::selectCell(StickyButtonCell* cell, bool makeSticky, bool send)
{
    // The old mark is cleared first, so a sticky cell leaves no mark behind when the selection
    // moves on. A null or foreign cell leaves nothing selected, yet the action is still sent if
    // asked for.
    if (StickyButtonCell* selected = selectedCell())
        selected->setIsSticky(false);
    deselectAllCells();
    const int index = indexOfCell(cell);
    if (index >= 0) {
        selectCellAt(index);
        cell->setIsSticky(makeSticky);
    }
    update();
    if (send)
        sendAction();
}

StickyButtonCell* StickyMatrix::dividerCell() const
{
    for (const auto& cell : m_cells)
        if (cell->tool() && cell->tool()->isDivider())
            return cell.get();
    return nullptr;
}

void StickyMatrix::sizeToCells()
{
    // Starts from the full grid and then narrows the width; six cells of 28 points in one row
    // start at 168. The height stays that of the full grid.
    const bool expanded = toolPreferences().boolForKey(ToolDefaultsKeys::ExpandedTools);
    QSizeF size(columns() * m_cellSize.width() + (columns() - 1) * m_spacing.width(),
                rows() * m_cellSize.height() + std::max(rows() - 1, 0) * m_spacing.height());
    if (cellCount() == 0)
        size = QSizeF(0, 0);

    if (StickyButtonCell* divider = dividerCell()) {
        const int d = indexOfCell(divider);
        const int n = cellCount();
        // When folded, the cell right after the divider is disabled because the trailing 4 points
        // still overlap it and would take clicks. In a single row, cells further on lie outside
        // the narrowed width.
        for (int i = 0; i < n; ++i) {
            bool visible = true;
            if (i == d && d == n - 1)
                visible = false;
            else if (i == d + 1)
                visible = expanded;
            cellAt(i)->setTransparent(!visible);
            cellAt(i)->setEnabled(visible);
        }
        // Nothing follows the divider, so its cell shrinks to a 2 point margin: five cells of 28
        // give 140 - (28 - 2) = 114.
        if (d == n - 1) {
            size.setWidth(size.width() - (m_cellSize.width() - kDividerVisiblePart));
        } else if (!expanded) {
            // With the divider at index 4 its frame starts at 112, so the folded width is 112 + 28
            // + 4 = 144.
            const QRectF frame = cellFrameAt(d);
            size.setWidth(frame.x() + frame.width() + kCollapsedTrailing);
        }
    } else if (!m_isInPalette) {
        // Ends the width after the unbroken run of cells with tools from the front. If the first
        // three of five cells have tools the width is 84; if the first has none it is 0.
        int lastWithTool = -1;
        while (lastWithTool + 1 < cellCount() && cellAt(lastWithTool + 1)->tool())
            ++lastWithTool;
        const QRectF last = lastWithTool >= 0 ? cellFrameAt(lastWithTool) : QRectF();
        size.setWidth(last.x() + last.width());
    }
    resizeTo(size);
}

void StickyMatrix::resizeTo(QSizeF size)
{
    // Stored before the handler runs, so matrixSize() is already current there. The widget gets
    // whole pixels, rounded up, while m_size and the handler keep the exact size.
    m_size = size;
    const QSize pixels(int(std::ceil(size.width())), int(std::ceil(size.height())));
    setFixedSize(pixels);
    if (m_sizeChanged)
        m_sizeChanged(size);
}

void StickyMatrix::sendAction()
{
    if (m_action)
        m_action();
}

EventSource* StickyMatrix::eventSource()
{
    return m_eventSource;
}

void StickyMatrix::mouseDownEvent(const Event& event)
{
    m_currentEvent = event;
    const bool addToSelection = bool(event.modifierFlags & kAddToSelectionModifiers);
    // Taken before the selection changes; comparing it with the new selection further down tells a
    // second click from a first.
    StickyButtonCell* previous = selectedCell();
    const int index = indexOfCellAtPoint(event.locationInView);
    StickyButtonCell* clicked = cellAt(index);
    if (!isEnabled() || !clicked || !clicked->isEnabled())
        return;
    const int row = index / columns();
    const int column = index % columns();
    if (!clicked->tool())
        return; // a cell without a tool neither highlights nor sends the action
    // repaint() draws at once, whereas update() would leave the highlight undrawn while the wait
    // below blocks.
    clicked->setHighlighted(true);
    repaint();

    // A press on the arrow opens the menu without waiting. Both the cell's flag and the tool's own
    // must allow it.
    if (clicked->hasPopup() && clicked->tool()->hasPopup()
        && StickyButtonCell::popupRectForCellFrame(cellFrameAt(index)).contains(event.locationInView)) {
        popupAtRowColumn(row, column, event);
        clicked->setHighlighted(false);
        update();
        return;
    }

    // Waits for the release without taking it, so that a held button can open its menu.
    std::optional<Event> next;
    // Without an event source there is no wait and next stays empty, so a tool with a pop-up opens
    // it immediately.
    if (EventSource* source = eventSource())
        next = source->nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged,
                                             source->currentTime() + kPopupHoldTime, false);
    // Neither a release nor a drag came within 0.2 seconds, so the press counts as held. A drag
    // fills next and therefore skips the menu.
    if (!next && clicked->tool()->hasPopup()) {
        popupAtRowColumn(row, column, event);
        clicked->setHighlighted(false);
        update();
        return;
    }
    clicked->setHighlighted(false);

    // States of the other cells, kept when Shift or Command adds to the selection.
    std::vector<bool> states;
    // Has to be recorded before selectCellAt, which turns the other cells off.
    for (int i = 0; i < cellCount(); ++i)
        states.push_back(cellAt(i)->isOn());
    const bool isDivider = clicked->tool()->isDivider();
    // The release was only peeked at, so it is now removed from the queue; distantPast means no
    // further waiting. It becomes the current event, so the action sees the modifiers held at
    // release.
    if (next && next->type == EventType::LeftMouseUp) {
        selectCellAt(index);
        if (EventSource* source = eventSource())
            source->nextEventMatchingMask(EventMasks::LeftMouseUp, EventSource::distantPast, true);
        m_currentEvent = *next;
    } else {
        // A drag, or no release within the wait: the matrix tracks the press to its release.
        selectCellAt(index);
        if (EventSource* source = eventSource()) {
            if (auto up = source->nextEventMatchingMask(EventMasks::LeftMouseUp))
                m_currentEvent = *up;
        }
    }
    // Turns the earlier cells back on while m_selected stays at the clicked one. A divider does
    // this without modifiers, so that folding leaves the current tool's button on.
    if (addToSelection || isDivider)
        for (int i = 0; i < cellCount(); ++i)
            if (i != index && states[std::size_t(i)])
                cellAt(i)->setOn(true);

    if (StickyButtonCell* selected = selectedCell(); selected && selected->tool()) {
        // Option always inspects a graphic tool's style; with the preference off, a plain click
        // does so too.
        const bool optionHeld = m_currentEvent && m_currentEvent->has(ModifierFlag::Option);
        if ((optionHeld || !toolPreferences().boolForKey(ToolDefaultsKeys::ToolsOptionClickToInspect))
            && selected->tool()->isGraphicTool())
            selected->tool()->inspectStyle();
        // The first click on a button finds another cell or none in previous and makes it
        // one-shot; the second finds the same cell and makes it sticky. This is settled before
        // sendAction so that the action can read it.
        if (previous && previous != selected)
            previous->setIsSticky(false);
        selected->setIsSticky(previous == selected);
        sendAction();
    }

    // Read again because the action may have changed the selection. The final cleanup then leaves
    // only that cell on, unless the click added to the selection or the divider is selected.
    StickyButtonCell* selected = selectedCell();
    if (!addToSelection && !(selected && selected->tool() && selected->tool()->isDivider())) {
        for (int i = 0; i < cellCount(); ++i) {
            if (cellAt(i) == selected)
                continue;
            cellAt(i)->setOn(false);
            cellAt(i)->setIsSticky(false);
        }
    }
    update();
}

void StickyMatrix::rightMouseDownEvent(const Event& event)
{
    const int index = indexOfCellAtPoint(event.locationInView);
    StickyButtonCell* cell = cellAt(index);
    if (!isEnabled() || !cell || !cell->isEnabled())
        return;
    const int row = index / columns();
    const int column = index % columns();
    // With a pop-up the button is selected and the action sent, both by popupAtRowColumn;
    // otherwise the button is only selected and no action follows.
    if (cell->tool() && cell->tool()->hasPopup()) {
        popupAtRowColumn(row, column, event);
        cell->setHighlighted(false);
    } else {
        selectCellAt(index);
    }
    update();
}

void StickyMatrix::setMenuPresenter(std::function<void(QMenu*, QRectF)> presenter)
{
    m_menuPresenter = std::move(presenter);
}

void StickyMatrix::popupAtRowColumn(int row, int column, const Event& event)
{
    m_currentEvent = event;
    if (!m_popup)
        m_popup = std::make_unique<QMenu>();
    // The same menu object serves every cell, so the entries of the last one must go before the
    // delegate adds new ones.
    m_popup->clear();
    selectCellAtRowColumn(row, column);
    if (m_delegate)
        m_delegate->menuForCell(m_popup.get(), row, column);
    // Gives an unfilled menu one disabled blank entry, so it is not shown without any.
    if (m_popup->actions().isEmpty())
        m_popup->addAction(QString())->setEnabled(false);
    const QRectF frame = cellFrameAt(row * columns() + column);
    if (m_menuPresenter)
        m_menuPresenter(m_popup.get(), frame);
    else
        m_popup->exec(mapToGlobal(frame.bottomLeft().toPoint()));
    // exec() returns only when the menu closes, so the action comes after the user's choice.
    sendAction();
}

void StickyMatrix::drawCells(QPainter& painter, bool windowActive) const
{
    for (int i = 0; i < cellCount(); ++i)
        drawCell(painter, *cellAt(i), cellFrameAt(i), windowActive);
}

void StickyMatrix::drawCell(QPainter& painter, const StickyButtonCell& cell, const QRectF& frame, bool windowActive) const
{
    if (cell.isTransparent())
        return;
    if (cell.tool() && cell.tool()->isDivider()) {
        const QImage& image = cell.image();
        // Rounding down keeps the image on whole points: a 7 point image in a 28 point frame at x
        // 112 goes to 122, not 122.5.
        const QPointF origin(std::floor(frame.x() + (frame.width() - image.width()) / 2),
                             std::floor(frame.y() + (frame.height() - image.height()) / 2));
        painter.save();
        painter.setOpacity(windowActive ? 1.0 : kInactiveDividerOpacity);
        painter.drawImage(origin, image);
        painter.restore();
        return;
    }
    const int index = indexOfCell(&cell);
    const bool firstRow = index < columns();
    // Two or more rows select the palette look; a palette with a single row is drawn like the tool
    // row.
    if (rows() >= 2) {
        // The palette: a plain bevelled button around the face.
        painter.fillRect(frame, buttonWhite(cell.isOn() ? 0.5 : 0.59));
        drawFace(painter, cell, frame, firstRow);
        return;
    }
    // Leaves out folded cells: at a folded width of 144, a cell from 140 to 168 passes the limit
    // of 149.
    if (frame.x() + frame.width() > m_size.width() + kButtonStickOutTolerance)
        return;
    painter.save();
    // The half-point offsets centre each line within the outermost point of the frame; the fill
    // below leaves those two strips free.
    painter.setPen(buttonWhite(0.66));
    painter.drawLine(QPointF(frame.left(), frame.top() + 0.5), QPointF(frame.right(), frame.top() + 0.5));
    painter.setPen(buttonWhite(0.83));
    painter.drawLine(QPointF(frame.left(), frame.bottom() - 0.5), QPointF(frame.right(), frame.bottom() - 0.5));
    painter.fillRect(QRectF(frame.x(), frame.y() + 1, frame.width(), frame.height() - 2),
                     buttonWhite(cell.isOn() ? 0.5 : 0.59));
    painter.restore();
    drawFace(painter, cell, frame, firstRow);
}

void StickyMatrix::drawFace(QPainter& painter, const StickyButtonCell& cell, const QRectF& frame, bool firstRow) const
{
    QColor colour;
    // A tool with graphics to inspect shows its lit button in the system highlight colour instead
    // of grey.
    const bool inspected = cell.tool() && !cell.tool()->inspectableGraphics().isEmpty();
    if (cell.isOn() || cell.isHighlighted())
        colour = inspected ? palette().color(QPalette::Highlight) : buttonWhite(0.8);
    else
        colour = buttonWhite(0.94);
    const QRectF face = frame.adjusted(1, 2, -1, -2);
    if (firstRow) {
        // A 28 x 32 frame has a face 28 high, so the light part takes 28 * 0.57 = 15.96 points and
        // the darker part the rest.
        const qreal topHeight = int(face.height()) * kButtonTopPartFraction;
        QColor lower = colour.toHsv();
        lower.setHsvF(lower.hsvHueF(), lower.hsvSaturationF(), lower.valueF() * float(kButtonLowerPartBrightness), lower.alphaF());
        painter.fillRect(QRectF(face.x(), face.y(), face.width(), topHeight), colour);
        painter.fillRect(QRectF(face.x(), face.y() + topHeight, face.width(), face.height() - topHeight), lower);
    } else {
        painter.fillRect(face, colour);
    }
    const QImage& image = cell.image();
    if (!image.isNull())
        painter.drawImage(QPointF(std::floor(frame.x() + (frame.width() - image.width()) / 2),
                                  std::floor(frame.y() + (frame.height() - image.height()) / 2)),
                          image);
    if (!cell.tool())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // isSticky() counts alwaysSticky too, so such tools never show the ring.
    if (cell.isOn() && !cell.isSticky()) {
        // The one-shot mark: a small open ring.
        const QRectF mark = StickyButtonCell::nonStickyRectForCellFrame(frame).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(buttonWhite(0.25), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark);
    }
    if (cell.hasPopup()) {
        const QRectF arrow = StickyButtonCell::popupRectForCellFrame(frame);
        QPainterPath triangle;
        triangle.moveTo(arrow.topLeft());
        triangle.lineTo(arrow.topRight());
        triangle.lineTo(arrow.center().x(), arrow.bottom());
        triangle.closeSubpath();
        painter.fillPath(triangle, buttonWhite(0.2));
    }
    painter.restore();
}

void StickyMatrix::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QWidget* top = window();
    drawCells(painter, top && top->isActiveWindow());
}

void StickyMatrix::mousePressEvent(QMouseEvent* event)
{
    // Lives on the stack for this press only, so m_eventSource must be put back before returning.
    // Restoring the previous pointer also keeps a nested press from dropping the outer one's
    // source.
    QtEventSource source(this);
    std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press)
        return;
    EventSource* previous = m_eventSource;
    m_eventSource = &source;
    if (press->type == EventType::RightMouseDown)
        rightMouseDownEvent(*press);
    else if (press->type == EventType::LeftMouseDown)
        mouseDownEvent(*press);
    m_eventSource = previous;
    // Keeps an action sent later from code from reading the modifiers of this click.
    m_currentEvent.reset();
}

void StickyMatrix::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_delegate || !event->mimeData())
        return event->ignore();
    if (m_delegate->draggingEntered(*event->mimeData(), event->position()) == DragOperation::Copy) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->accept(); // keep receiving moves: another button may take it
        event->setDropAction(Qt::IgnoreAction);
    }
}

void StickyMatrix::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked anew on each move, since the answer depends on the button under the pointer; an
    // ignored move means that no drop is taken there.
    if (m_delegate && event->mimeData()
        && m_delegate->draggingUpdated(*event->mimeData(), event->position()) == DragOperation::Copy) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void StickyMatrix::dragLeaveEvent(QDragLeaveEvent*)
{
    if (m_delegate)
        m_delegate->draggingExited();
}

void StickyMatrix::dropEvent(QDropEvent* event)
{
    if (!m_delegate || !event->mimeData())
        return event->ignore();
    // Returns no result, so the drop is accepted whatever the delegate did with it.
    m_delegate->concludeDragOperation(*event->mimeData(), event->position());
    event->acceptProposedAction();
}
