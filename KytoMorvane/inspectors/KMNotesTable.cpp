/*
 * Draws a delete cross on the hovered row and turns presses and keys into requests to the
 * delegate, which does the adding and removing of rows. Mouse-moved notifications choose the
 * hovered row, paintEvent draws its cross, and mouseDown tests presses against that same square.
 * Since all three share the hovered row, it goes back to -1 when its row is removed or the pointer
 * leaves the viewport.
 */
#include "inspectors/KMNotesTable.h"

#include "window/MorvaneWindowController.h"

#include "AppKit/Event.h"
#include "AppKit/QtEventSource.h"
#include "Foundation/NotificationCenter.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// The delete cross: light while the pointer rests on the row, dark while pressed inside it.
void drawCross(QPainter& painter, const QRect& square, bool pressed)
{
    // On a 20-pixel square this leaves 6 pixels on each side, so the strokes span 8 pixels inside
    // the 16-pixel disc.
    constexpr qreal kCrossInset = 0.3; // of the square's side, each side
    const QRectF box = QRectF(square).adjusted(square.width() * kCrossInset, square.height() * kCrossInset,
                                                -square.width() * kCrossInset, -square.height() * kCrossInset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed ? QColor(90, 90, 90) : QColor(170, 170, 170));
    painter.drawEllipse(QRectF(square).adjusted(2, 2, -2, -2));
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    painter.restore();
}

} // namespace

KMNotesTable::KMNotesTable(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt starts no edit by itself; mouseDown calls edit() when a row that is already selected is
    // pressed.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    NotificationCenter::defaultCenter().addObserver(this, KMMouseMovedNotfication, nullptr, [this](const Notification& n) {
        if (const auto* event = n.senderAs<Event>())
            mouseDidMove(event->locationInWindow);
    });
}

KMNotesTable::~KMNotesTable()
{
    // The observer's lambda captures this, so it must not outlive the table.
    NotificationCenter::defaultCenter().removeObserver(this);
}

int KMNotesTable::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

bool KMNotesTable::isGhostRow(int row) const
{
    return m_notesDelegate && m_notesDelegate->hasGhostRow() && row == rowCount() - 1;
}

QRect KMNotesTable::removalRectForRow(int row) const
{
    if (row < 0 || !model() || row >= rowCount())
        return {};
    const QRect cell = visualRect(model()->index(row, kValueColumn));
    // QRect::right() is the last pixel inside the cell, hence the + 1: a cell at x 100 that is 80
    // wide and 20 high has right() 179, so its square covers 160 to 179.
    return QRect(cell.right() + 1 - cell.height(), cell.top(), cell.height(), cell.height());
}

QRect KMNotesTable::removalRect() const
{
    return removalRectForRow(m_lastRowUnderMouse);
}

void KMNotesTable::updateRowStrip(int row)
{
    // The remembered row may be -1 or may have gone from the model since; neither has anything to
    // repaint.
    if (row < 0 || row >= rowCount())
        return;
    const QRect cell = visualRect(model()->index(row, kKeyColumn));
    viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
}

void KMNotesTable::mouseDidMove(QPointF locationInWindow)
{
    if (!window() || !isVisible())
        return;
    // The location is relative to the window, while rowAt and the cross work in viewport
    // coordinates, which leave out the header.
    const QPoint point = viewport()->mapFrom(window(), locationInWindow.toPoint());
    int row = viewport()->rect().contains(point) ? rowAt(point.y()) : -1;
    // The ghost row adds keys; it has none to delete.
    if (isGhostRow(row))
        row = -1;
    if (row == m_lastRowUnderMouse)
        return;
    // The old row must lose its cross and the new one gain it, so both are repainted.
    updateRowStrip(m_lastRowUnderMouse);
    updateRowStrip(row);
    m_lastRowUnderMouse = row;
}

void KMNotesTable::paintEvent(QPaintEvent* event)
{
    // The cells are painted first, so that the cross lies on top of them.
    QTableView::paintEvent(event);
    if (m_lastRowUnderMouse < 0)
        return;
    // The model can shrink while the pointer rests, so a stale index is dropped before it is used.
    if (m_lastRowUnderMouse >= rowCount()) {
        m_lastRowUnderMouse = -1;
        return;
    }
    QPainter painter(viewport());
    drawCross(painter, removalRect(), m_insideRemoveRect);
}

void KMNotesTable::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(viewport());
    const std::optional<Event> press = source.eventFromQtEvent(viewport(), event);
    if (!press || press->type != EventType::LeftMouseDown) {
        QTableView::mousePressEvent(event);
        return;
    }
    // Lets mouseDown pass the press on to QTableView when it hits no cell. The event belongs to Qt
    // and lasts for this call, so the pointer is cleared right after.
    m_pressBeingHandled = event;
    mouseDown(*press, source);
    m_pressBeingHandled = nullptr;
}

void KMNotesTable::mouseDown(const Event& press, EventSource& source)
{
    setFocus(Qt::MouseFocusReason);
    window()->activateWindow();
    const QPoint point = press.locationInView.toPoint();
    const QRect square = removalRect();
    if (m_lastRowUnderMouse >= 0 && square.contains(point)) {
        m_insideRemoveRect = true;
        viewport()->update(square);
        // Reads the rest of the gesture here instead of returning to Qt. The row goes only if the
        // button is released inside the square; releasing outside, or running out of events,
        // removes nothing.
        for (;;) {
            const std::optional<Event> next = source.nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp);
            if (!next)
                break;
            const QPoint at = next->locationInView.toPoint();
            const bool inside = square.contains(at);
            if (inside != m_insideRemoveRect) {
                m_insideRemoveRect = inside;
                viewport()->update(square);
            }
            if (next->type == EventType::LeftMouseUp) {
                if (inside) {
                    const int row = rowAt(at.y());
                    if (row >= 0 && m_notesDelegate)
                        m_notesDelegate->removeRow(row);
                    // The rows may have shifted under the pointer, so none counts as hovered until
                    // the next move.
                    m_lastRowUnderMouse = -1;
                }
                break;
            }
        }
        m_insideRemoveRect = false;
        viewport()->update();
        return;
    }
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) {
        if (m_pressBeingHandled)
            QTableView::mousePressEvent(m_pressBeingHandled);
        return;
    }
    if (isGhostRow(index.row())) {
        if (m_notesDelegate)
            m_notesDelegate->addButtonAction(nullptr);
        return;
    }
    // A first press selects the row; a press on a row already selected edits the cell under it.
    if (selectionModel() && selectionModel()->isRowSelected(index.row(), QModelIndex()))
        edit(index);
    else
        selectRow(index.row());
}

void KMNotesTable::keyPressEvent(QKeyEvent* event)
{
    // While a cell is being edited, these keys are not taken as commands on rows.
    if (state() != EditingState && m_notesDelegate) {
        switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            m_notesDelegate->removeButtonAction(this);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_notesDelegate->addButtonAction(this);
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

// Qt's item delegates send SubmitModelCache for Return or Enter and NoHint when the editor loses
// focus, so clicking elsewhere adds no key.
void KMNotesTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Return after typing a key or a value goes on to a new key.
    // After what was typed is stored (which the pane does once the editor is gone).
    if (hint == QAbstractItemDelegate::SubmitModelCache && m_notesDelegate)
        QTimer::singleShot(0, this, [this] {
            // The delegate can be cleared before the timer fires. If the table itself goes first,
            // the timer is dropped, because the table is its context object.
            if (m_notesDelegate)
                m_notesDelegate->addButtonAction(nullptr);
        });
}
