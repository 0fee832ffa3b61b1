/*
 * Opens a palette of shapes under a button and lets the user choose by press, drag and release, or
 * by a click followed by pointing or arrow keys. mouseDownEvent reloads the palette, shows the
 * panel and looks at the next event: a drag hands over to the palette's own tracking, a release
 * starts runClickMode. Both loops run inside the press handler, and the panel is hidden when they
 * end. A choice leaves through the palette's action; the represented shape sets which cell is
 * selected at opening.
 */
#include "inspectors/KMShapeWindowButton.h"

#include "inspectors/KMShapeMatrix.h"
#include "inspectors/StrokeLineInspector.h"

#include "shapes/Shape.h"

#include "AppKit/QtEventSource.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kPopupArrowWidth = 7;  // points
constexpr qreal kPopupArrowHeight = 4; // points
} // namespace

KMShapeWindowButton::KMShapeWindowButton(QWidget* parent) : QPushButton(parent) {}

// The panel, and the palette in it, go with the button and the pane's view.
KMShapeWindowButton::~KMShapeWindowButton() = default;

void KMShapeWindowButton::setRepresentedShape(Shape* shape) { m_representedShape = shape; }

void KMShapeWindowButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!isEnabled())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the corner at (30, 20) the points are (23, 16), (30, 16) and (26.5, 20), a triangle
    // pointing down.
    const QPointF corner(width() - kPopupArrowInset, height() - kPopupArrowInset);
    QPainterPath arrow;
    arrow.moveTo(corner.x() - kPopupArrowWidth, corner.y() - kPopupArrowHeight);
    arrow.lineTo(corner.x(), corner.y() - kPopupArrowHeight);
    arrow.lineTo(corner.x() - kPopupArrowWidth / 2, corner.y());
    arrow.closeSubpath();
    painter.fillPath(arrow, palette().color(QPalette::ButtonText));
}

void KMShapeWindowButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // The inner block ends the reader before mouseDownEvent makes its own source for this button.
    // The left press is not passed on to QPushButton, so the base class does not enter its pressed
    // state.
    std::optional<Event> press;
    {
        QtEventSource reader(this);
        press = reader.eventFromQtEvent(this, event);
    }
    if (press)
        mouseDownEvent(*press);
}

// Left and top are corrected first, so right and bottom win when the frame is larger than the
// screen. A 168 wide frame at left 980, on a screen spanning 0 to 999, has its right at 1147 and
// moves to left 832.
QRect KMShapeWindowButton::frameKeptOnScreen(QRect frame, const QRect& visible)
{
    frame.moveLeft(std::max(frame.left(), visible.left()));
    if (frame.right() > visible.right())
        frame.moveRight(visible.right());
    frame.moveTop(std::max(frame.top(), visible.top()));
    if (frame.bottom() > visible.bottom())
        frame.moveBottom(visible.bottom());
    return frame;
}

QRect KMShapeWindowButton::panelFrame(QSize paletteSize) const
{
    // Falls back to the primary screen; with no screen at all the frame stays under the button
    // uncorrected.
    QScreen* screen = window() && window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QRect frame(mapToGlobal(QPoint(0, height())), paletteSize);
    return visible.isEmpty() ? frame : frameKeptOnScreen(frame, visible);
}

int KMShapeWindowButton::rowUnderPoint(QPointF point) const
{
    if (!m_shapeMatrix)
        return -1;
    const int pitch = m_shapeMatrix->cellSize().height() + m_shapeMatrix->intercellSpacing().height();
    // A cell owns its far edge: with a pitch of 28, y = 28 gives ceil(1) - 1 = 0 and y = 28.5
    // gives 1. Points past the end are held to the last row, and y = 0 gives -1.
    return std::min(int(std::ceil(point.y() / pitch)) - 1, m_shapeMatrix->numberOfRows() - 1);
}

int KMShapeWindowButton::columnUnderPoint(QPointF point) const
{
    if (!m_shapeMatrix)
        return -1;
    const int pitch = m_shapeMatrix->cellSize().width() + m_shapeMatrix->intercellSpacing().width();
    return std::min(int(std::ceil(point.x() / pitch)) - 1, m_shapeMatrix->numberOfColumns() - 1);
}

void KMShapeWindowButton::showPanel()
{
    const QRect frame = panelFrame(m_shapeMatrix->sizeHint());
    if (!m_popupPanel) {
        m_popupPanel = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_popupPanel->setObjectName(QStringLiteral("ShapePalettePanel"));
        m_popupPanel->setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(m_popupPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        // Reparenting hides a widget, hence the show() below. From here on the palette belongs to
        // the panel and is destroyed with it.
        m_shapeMatrix->setParent(m_popupPanel);
        layout->addWidget(m_shapeMatrix);
        m_shapeMatrix->show();
    }
    // Set at each opening, as the button may have moved or the grid changed size since the last
    // one.
    m_popupPanel->setGeometry(frame);
    m_shapeMatrix->selectCellWithShapeSimilarTo(representedShape());
    m_popupPanel->show();
    m_popupPanel->raise();
    m_popupPanel->activateWindow();
    m_shapeMatrix->setFocus(Qt::PopupFocusReason);
}

void KMShapeWindowButton::hidePanel()
{
    if (!m_popupPanel)
        return;
    // Read before hide(), since a hidden panel is no longer the active window.
    const bool wasKey = m_popupPanel->isActiveWindow();
    m_popupPanel->hide();
    // The window the palette opened from becomes key again, as it was: without it the
    // application may be left with no active window, and its panels step aside.
    if (wasKey && window())
        window()->activateWindow();
}

void KMShapeWindowButton::mouseDownEvent(const Event& press)
{
    Q_UNUSED(press);
    if (!isEnabled() || !m_shapeMatrix)
        return;
    QtEventSource own(this);
    EventSource& source = m_eventSource ? *m_eventSource : own;
    // The reload precedes showPanel, which takes both the panel's size and the initial selection
    // from the cells.
    if (m_strokeInspector)
        m_strokeInspector->reloadShapeMatrix();
    showPanel();
    // The press goes on as a drag in the palette, or was a click that leaves it open.
    const std::optional<Event> next =
        source.nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged, EventSource::distantFuture, false);
    if (!next) {
        hidePanel();
        return;
    }
    // The event was looked at without being taken, so trackMouse still finds this first drag.
    // Positions arrive in the coordinates of the button's window and go through global ones,
    // because the palette lies in another window.
    if (next->type == EventType::LeftMouseDragged) {
        QPointer<KMShapeMatrix> palette = m_shapeMatrix;
        QWidget* buttonWindow = window();
        palette->trackMouse(source, [palette, buttonWindow](const Event& event) {
            return QPointF(palette->mapFromGlobal(buttonWindow->mapToGlobal(event.locationInWindow)));
        });
        hidePanel();
        return;
    }
    // Takes the release, so far just looked at, off the queue.
    source.nextEventMatchingMask(EventMasks::LeftMouseUp);
    // A source set from outside supplies the events itself, so mouse and keyboard are not grabbed
    // for it.
    if (m_eventSource) {
        runClickMode(*m_eventSource);
        return;
    }
    // The open palette takes the pointer and the keys wherever they are until a choice ends.
    QPointer<KMShapeMatrix> palette = m_shapeMatrix;
    QtEventSource paletteSource(palette);
    palette->grabMouse();
    palette->grabKeyboard();
    runClickMode(paletteSource);
    // The loop lets other events run, so the palette may be gone by now; the local QPointer is
    // then null and nothing is released.
    if (palette) {
        palette->releaseKeyboard();
        palette->releaseMouse();
    }
}

void KMShapeWindowButton::runClickMode(EventSource& source)
{
    KMShapeMatrix* palette = m_shapeMatrix;
    const QRect visible = palette->rect();
    // Periodic events let the loop poll the pointer even when no move arrives. Each exit below
    // stops them.
    source.startPeriodicEvents(kPeriodicDelay, kPeriodicPeriod);
    QPointF last = source.mouseLocationInView();
    // A position outside the grid gives a null cell, so this tests the edge as well as the shape.
    const auto holdsShape = [palette](int row, int column) {
        const KMShapeCell* cell = palette->cellAtRow(row, column);
        return cell && cell->representedObject();
    };
    for (;;) {
        const std::optional<Event> event = source.nextEventMatchingMask(EventMasks::LeftMouseDown | EventMasks::MouseMoved |
                                                                        EventMasks::KeyDown | EventMasks::Periodic);
        // The member is tested after each wait, before palette, a plain pointer to the same
        // object, is used again.
        if (!event || !m_shapeMatrix) {
            // Nothing can come any more: the palette closes without a choice.
            source.stopPeriodicEvents();
            hidePanel();
            return;
        }
        // The position of the press is not read: what is chosen is the cell selected by the last
        // move or key.
        if (event->type == EventType::LeftMouseDown)
            break;
        if (event->type == EventType::MouseMoved || event->type == EventType::Periodic) {
            const QPointF point = event->type == EventType::MouseMoved ? event->locationInView : source.mouseLocationInView();
            // A pointer at rest must not undo a selection made with the arrow keys, which a
            // periodic event would otherwise do by selecting the cell under it again.
            if (point == last)
                continue;
            last = point;
            if (visible.contains(point.toPoint()))
                palette->selectCellAtRow(rowUnderPoint(point), columnUnderPoint(point));
            else
                palette->deselectAllCells();
            continue;
        }
        const char16_t key = event->firstCharacter();
        if (key == EventKeys::Escape) {
            source.stopPeriodicEvents();
            hidePanel();
            return;
        }
        if (key == EventKeys::Return || key == EventKeys::Enter)
            break;
        const int row = palette->selectedRow();
        const int column = palette->selectedColumn();
        // Arrows move from a selected cell, so without one they do nothing.
        if (row < 0 || column < 0)
            continue;
        // Right and down need a shape in the next cell, while left and up check just for the first
        // column and row.
        if (key == EventKeys::RightArrow && holdsShape(row, column + 1))
            palette->selectCellAtRow(row, column + 1);
        else if (key == EventKeys::DownArrow && holdsShape(row + 1, column))
            palette->selectCellAtRow(row + 1, column);
        else if (key == EventKeys::LeftArrow && column - 1 >= 0)
            palette->selectCellAtRow(row, column - 1);
        else if (key == EventKeys::UpArrow && row - 1 >= 0)
            palette->selectCellAtRow(row - 1, column);
    }
    // Reached by a press, Return or Enter, and sent while the panel is still open, even when no
    // cell is selected. Escape has returned earlier without an action.
    palette->sendAction();
    source.stopPeriodicEvents();
    hidePanel();
}
