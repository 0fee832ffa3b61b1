/*
 * Shows resource references as a grid of tiles, one of which may be selected, and keeps the grid
 * fitted to an enclosing scroll area. setResources rebuilds the shown tiles from a cache and lays
 * them out with tile; it leaves nothing selected, so selectResource has to come after it. Mouse
 * tracking, arrow keys and selectResource all go through setSelectedView, which repaints, scrolls
 * to the tile and tells the delegate. Qt events are first converted to Event values, and the
 * handlers work on those. Viewport resizes and scrolling come back as resize and move events,
 * which renew the layout and the focus ring.
 */
#include "stencils/KMResourceSelectionMatrix.h"

#include "stencils/KMResourceSelectionMatrixDelegate.h"
#include "stencils/KMCustomReference.h"
#include "stencils/KMSelectableCustomView.h"
#include "stencils/KMSelectableOutlineStyleView.h"
#include "stencils/KMSelectableTemplateView.h"

#include "document/KMOutlineStyleReference.h"

#include "document/ResourceReference.h"

#include "AppKit/QtEventSource.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace KMResourceSelectionMatrixDetail {

// The keyboard focus ring round what the matrix shows. It lies over the tiles, which would hide a
// ring drawn by the matrix itself, and lets every event through to them.
class FocusRing : public QWidget {
public:
    static constexpr int kRingWidth = 3; // pixels

    explicit FocusRing(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QPen ring(QColor(Qt::blue));
        ring.setWidth(kRingWidth);
        ring.setJoinStyle(Qt::MiterJoin);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        const qreal half = kRingWidth / 2.0;
        // A pen is centred on its path, so the path is moved in by half its width to keep the
        // whole line inside the widget. At 100 pixels wide the path runs from 1.5 to 98.5 and the
        // line covers 0 to 3 and 97 to 100.
        painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
    }
};

} // namespace KMResourceSelectionMatrixDetail

KMResourceSelectionMatrix::KMResourceSelectionMatrix(QWidget* parent) : QWidget(parent)
{
    // Clicks never take the keyboard focus: the owner gives it when it shows the matrix.
    setFocusPolicy(Qt::NoFocus);
}

KMResourceSelectionMatrix::~KMResourceSelectionMatrix() = default;

void KMResourceSelectionMatrix::setResources(const QList<Ref<ResourceReference>>& resources)
{
    m_selectedResources.clear();
    // Null references are dropped here, so the tile code can rely on real ones.
    for (const Ref<ResourceReference>& reference : resources)
        if (reference)
            m_selectedResources.append(reference);
    resetSubviews();
    update();
}

void KMResourceSelectionMatrix::setResources(const QList<ResourceCategory>& categories)
{
    QList<Ref<ResourceReference>> flat;
    for (const ResourceCategory& category : categories)
        flat += category.children;
    // The category grouping is lost: tiles follow each other in category order, and a reference
    // listed in two categories gets one tile.
    setResources(flat);
}

// Matches by pointer, not by content. An unknown reference selects the first tile, and an empty
// matrix ends with no selection.
void KMResourceSelectionMatrix::selectResource(const ResourceReference* reference)
{
    KMAbstractReferenceView* chosen = nullptr;
    for (KMAbstractReferenceView* view : std::as_const(m_subviews)) {
        if (view->reference() == reference) {
            chosen = view;
            break;
        }
    }
    if (!chosen && !m_subviews.isEmpty())
        chosen = m_subviews.first();
    setSelectedView(chosen);
}

// A view that is not among the shown tiles, null included, clears the selection. The delegate is
// told even when the selection stays the same, so callers that repeat themselves, such as the
// tracking loop, compare first. It is told last, when the selection and scroll position are
// already up to date.
void KMResourceSelectionMatrix::setSelectedView(KMAbstractReferenceView* view)
{
    m_selectedView = m_subviews.contains(view) ? view : nullptr;
    update();
    for (KMAbstractReferenceView* tile : std::as_const(m_subviews))
        tile->update();
    if (m_selectedView)
        scrollRectToVisible(QRectF(m_selectedView->geometry()));
    if (m_delegate)
        m_delegate->resourceSelectionChanged(this);
}

KMAbstractReferenceView* KMResourceSelectionMatrix::viewUnderPoint(QPointF point) const
{
    // QRectF counts its edges as inside, so a point on the border shared by two tiles goes to the
    // earlier one.
    for (KMAbstractReferenceView* view : m_subviews)
        if (QRectF(view->geometry()).contains(point))
            return view;
    return nullptr;
}

// A reference that matches neither cast, or a null one, falls to the template class.
KMResourceSelectionMatrix::TileClass KMResourceSelectionMatrix::classForReference(const ResourceReference* reference)
{
    if (dynamic_cast<const KMOutlineStyleReference*>(reference))
        return TileClass::OutlineStyle;
    if (dynamic_cast<const KMCustomReference*>(reference))
        return TileClass::Custom;
    return TileClass::Template;
}

KMAbstractReferenceView* KMResourceSelectionMatrix::makeTileForReference(const ResourceReference* reference, QWidget* parent)
{
    switch (classForReference(reference)) {
    case TileClass::OutlineStyle:
        return new KMSelectableOutlineStyleView(parent);
    case TileClass::Custom:
        return new KMSelectableCustomView(parent);
    case TileClass::Template:
        break;
    }
    return new KMSelectableTemplateView(parent);
}

// Tiles are cached by reference pointer and outlive a change of resources: resetSubviews only
// hides them, and a reference that returns gets its old tile back. New tiles are children of the
// matrix, so Qt deletes them with it. The geometry given here is provisional until tile places
// them.
KMAbstractReferenceView* KMResourceSelectionMatrix::viewForReference(const Ref<ResourceReference>& reference)
{
    for (KMAbstractReferenceView* kept : std::as_const(m_alreadyAllocatedViews))
        if (kept->reference() == reference.get())
            return kept;
    KMAbstractReferenceView* view = makeTileForReference(reference.get(), this);
    view->setGeometry(rect());
    view->setResourceReference(reference, 0);
    m_alreadyAllocatedViews.append(view);
    return view;
}

void KMResourceSelectionMatrix::resetSubviews()
{
    for (KMAbstractReferenceView* view : std::as_const(m_subviews))
        view->hide();
    m_subviews.clear();
    // Cleared directly, not through setSelectedView, so the delegate hears nothing of the lost
    // selection.
    m_selectedView = nullptr;
    for (const Ref<ResourceReference>& reference : std::as_const(m_selectedResources)) {
        KMAbstractReferenceView* view = viewForReference(reference);
        if (m_subviews.contains(view))
            continue; // one reference listed twice still has one tile
        m_subviews.append(view);
        // Qt does not show a child added to an already visible parent by itself, and reused tiles
        // were hidden above.
        view->show();
    }
    tile();
}

int KMResourceSelectionMatrix::columnCount() const
{
    // Narrower than one column still lays the tiles out in one.
    return std::max(1, int(std::floor(qreal(width()) / kTileWidth)));
}

// Places the tiles row by row, then sizes the matrix to hold them. It must run after a change of
// the tile list or of the width.
void KMResourceSelectionMatrix::tile()
{
    const qreal W = width();
    const int columns = columnCount();
    // Spreads the leftover width over the columns, rounded up so no gap stays at the right. If
    // kTileWidth were 100, a width of 350 would give 3 columns and tiles of 100 + ceil(50 / 3) =
    // 117. A width of 80 would give one column and 100 - 20 = 80, so a lone column shrinks to fit.
    const qreal tileWidth = kTileWidth + std::ceil((W - kTileWidth * columns) / columns);
    qreal x = 0, y = 0;
    int inRow = 0;
    for (KMAbstractReferenceView* view : std::as_const(m_subviews)) {
        view->setGeometry(QRectF(x, y, tileWidth, kTileHeight).toRect());
        x += tileWidth;
        if (++inRow == columns) {
            inRow = 0;
            x = 0;
            y += kTileHeight;
        }
    }
    qreal contentHeight = height();
    // After a full last row y has already moved on to the next one, so that step is taken back.
    // With 3 columns, 5 tiles and 6 tiles both come to two rows. An empty matrix keeps its present
    // height.
    if (!m_subviews.isEmpty())
        contentHeight = (inRow == 0 ? y - kTileHeight : y) + kTileHeight;
    QSizeF size(W, contentHeight);
    // Filling at least the viewport keeps the area below the last row part of the matrix, so
    // presses there still reach it.
    if (QScrollArea* area = enclosingScrollArea())
        size = QSizeF(std::max(W, qreal(area->viewport()->width())), std::max(contentHeight, qreal(area->viewport()->height())));
    // Taking the content's size lays nothing out again.
    m_tiling = true;
    // On a visible widget resize delivers resizeEvent before it returns, so the flag has to span
    // this call; otherwise tile would be entered again from within itself.
    resize(size.toSize());
    m_tiling = false;
}

// A QScrollArea puts its widget inside its viewport, so the area is the grandparent. Any other
// nesting counts as no scroll area.
QScrollArea* KMResourceSelectionMatrix::enclosingScrollArea() const
{
    QWidget* viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

// Moves the event filter to the current viewport. It is called on parent changes and on each
// resize, so an unchanged viewport returns early.
void KMResourceSelectionMatrix::watchScrollArea()
{
    QScrollArea* area = enclosingScrollArea();
    QWidget* viewport = area ? area->viewport() : nullptr;
    if (viewport == m_watchedViewport)
        return;
    if (m_watchedViewport)
        m_watchedViewport->removeEventFilter(this);
    m_watchedViewport = viewport;
    if (viewport)
        viewport->installEventFilter(this);
}

bool KMResourceSelectionMatrix::eventFilter(QObject* watched, QEvent* event)
{
    // The matrix is as wide as what its scroll area shows. Only the viewport is looked at: while
    // the scroll area is being destroyed its viewport still sends events.
    if (event->type() == QEvent::Resize && m_watchedViewport && watched == m_watchedViewport)
        resize(m_watchedViewport->width(), height());
    return QWidget::eventFilter(watched, event);
}

bool KMResourceSelectionMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchScrollArea();
    // The base class runs first because it dispatches to resizeEvent, which may lay out the tiles
    // and change the size the ring is fitted to.
    const bool result = QWidget::event(event);
    // Scrolling moves the matrix under its viewport: the ring follows what shows.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        updateFocusRing();
    return result;
}

void KMResourceSelectionMatrix::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    watchScrollArea();
    if (!m_tiling)
        tile();
}

QRectF KMResourceSelectionMatrix::visibleRect() const
{
    // Scrolling gives the matrix a negative position in the viewport: 40 pixels down means y is
    // -40, and subtracting it puts the visible part at 40 in matrix coordinates.
    if (QScrollArea* area = enclosingScrollArea())
        return QRectF(area->viewport()->rect()).translated(-QPointF(pos())).intersected(QRectF(rect()));
    return QRectF(rect());
}

void KMResourceSelectionMatrix::scrollRectToVisible(const QRectF& target)
{
    QScrollArea* area = enclosingScrollArea();
    if (!area)
        return;
    const QRectF visible = visibleRect();
    // The least movement that brings the rectangle in, its top-left first when it is larger.
    qreal dx = 0, dy = 0;
    if (target.right() > visible.right())
        dx = target.right() - visible.right();
    if (target.left() < visible.left() + dx)
        dx = target.left() - visible.left();
    // With 0 to 100 visible, a target from 90 to 130 gives dy 30. One from 90 to 210 first gives
    // 110, which would push its top out of view, so the test below cuts dy to 90.
    if (target.bottom() > visible.bottom())
        dy = target.bottom() - visible.bottom();
    if (target.top() < visible.top() + dy)
        dy = target.top() - visible.top();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + int(std::round(dx)));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + int(std::round(dy)));
}

// The first press of a double click has already selected the tile, so the second only reports
// okayAction. A single press enters the tracking loop, which with an event source returns only
// once tracking ends.
void KMResourceSelectionMatrix::mouseDownEvent(const Event& event)
{
    if (event.clickCount == 2) {
        if (m_delegate)
            m_delegate->okayAction(this);
        return;
    }
    if (event.clickCount > 2)
        return;
    TileTracking hooks;
    hooks.viewUnderPoint = [this](QPointF point) { return viewUnderPoint(point); };
    hooks.selectedView = [this] { return m_selectedView; };
    hooks.select = [this](KMAbstractReferenceView* view) { setSelectedView(view); };
    hooks.keepVisible = [this](const QRectF& square) {
        if (!visibleRect().contains(square)) {
            scrollRectToVisible(square);
            update();
        }
    };
    trackPress(m_eventSource, event.locationInView, hooks);
}

// Selects whatever tile lies under the pointer until the button is released, touching the view
// only through the hooks. Without a source it makes a single pass for the press itself.
void KMResourceSelectionMatrix::trackPress(EventSource* source, QPointF location, const TileTracking& hooks)
{
    KMAbstractReferenceView* remembered = hooks.selectedView();
    if (source)
        source->startPeriodicEvents(kTrackingDelay, kTrackingPeriod);
    for (;;) {
        KMAbstractReferenceView* under = hooks.viewUnderPoint(location);
        // Selecting only on a change spares the delegate a message for every drag or periodic
        // event within one tile. Over a gap this selects null.
        if (under != hooks.selectedView())
            hooks.select(under);
        hooks.keepVisible(QRectF(location.x() - kAutoscrollSide / 2, location.y() - kAutoscrollSide / 2, kAutoscrollSide, kAutoscrollSide));
        if (!source)
            break;
        const std::optional<Event> next =
            source->nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged | EventMasks::Periodic);
        // A source that yields no event ends the loop just like a release, so periodic events are
        // stopped in both cases.
        if (!next || next->type == EventType::LeftMouseUp)
            break;
        // A periodic event leaves the location alone, so the next pass tests the last dragged
        // point again.
        if (next->type == EventType::LeftMouseDragged)
            location = next->locationInView;
    }
    if (source)
        source->stopPeriodicEvents();
    // Released between tiles: the tile of before the press stays selected.
    if (!hooks.selectedView())
        hooks.select(remembered);
}

// Returns whether the key was an arrow, not whether the selection moved, so an arrow at the edge
// of the grid is still consumed.
bool KMResourceSelectionMatrix::keyDownEvent(const Event& event)
{
    const char16_t key = event.firstCharacter();
    if (key != EventKeys::UpArrow && key != EventKeys::DownArrow && key != EventKeys::LeftArrow && key != EventKeys::RightArrow)
        return false;
    const int i = int(m_subviews.indexOf(m_selectedView));
    if (i < 0)
        return true;
    const int c = columnCount();
    const int n = int(m_subviews.size());
    // Moves stop at the grid's edges and do not wrap. With 5 tiles in 3 columns, down from 1 goes
    // to 4 but from 2 goes nowhere, as no tile lies below; right from 2 and left from 3 stay in
    // their rows.
    int target = -1;
    if (key == EventKeys::UpArrow && i >= c)
        target = i - c;
    else if (key == EventKeys::DownArrow && i < n - c)
        target = i + c;
    else if (key == EventKeys::LeftArrow && i % c != 0)
        target = i - 1;
    else if (key == EventKeys::RightArrow && i < n - 1 && i % c < c - 1)
        target = i + 1;
    if (target >= 0)
        setSelectedView(m_subviews.at(target));
    return true;
}

void KMResourceSelectionMatrix::scrollWheelEvent(const Event& event)
{
    // The shifted rectangle has the size of the visible one, so bringing it into view scrolls by
    // exactly the shift. The scroll bars clamp it at their ends.
    scrollRectToVisible(visibleRect().translated(-kWheelStep * event.scrollDelta.x(), -kWheelStep * event.scrollDelta.y()));
}

// Lends the press a local event source when the caller has none. source is a reference to the
// caller's own pointer, so mouseDown finds the local one there, and the pointer must be restored
// before that source is destroyed on return.
void KMResourceSelectionMatrix::pressFromQt(QWidget* view, QMouseEvent* event, EventSource*& source,
                                            const std::function<void(const Event&)>& mouseDown)
{
    QtEventSource own(view);
    const std::optional<Event> press = own.eventFromQtEvent(view, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    EventSource* previous = source;
    if (!source)
        source = &own;
    mouseDown(*press);
    source = previous;
}

void KMResourceSelectionMatrix::mousePressEvent(QMouseEvent* event)
{
    pressFromQt(this, event, m_eventSource, [this](const Event& press) { mouseDownEvent(press); });
}

void KMResourceSelectionMatrix::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Each press has an event source of its own, which cannot count clicks: Qt's double-click
    // event is the second click.
    QtEventSource source(this);
    std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    // A count already above 2 is kept, and mouseDownEvent then ignores the press.
    press->clickCount = std::max(press->clickCount, 2);
    mouseDownEvent(*press);
}

void KMResourceSelectionMatrix::keyPressEvent(QKeyEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> key = source.eventFromQtEvent(this, event);
    // Unhandled keys go to the base class, which lets them travel on to the parent widget.
    if (!key || !keyDownEvent(*key))
        QWidget::keyPressEvent(event);
}

void KMResourceSelectionMatrix::wheelEvent(QWheelEvent* event)
{
    QtEventSource source(this);
    // The base class would ignore the event and pass it to the parent; leaving it out keeps the
    // scroll area from scrolling a second time.
    if (const std::optional<Event> wheel = source.eventFromQtEvent(this, event); wheel && wheel->type == EventType::ScrollWheel)
        scrollWheelEvent(*wheel);
}

void KMResourceSelectionMatrix::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    updateFocusRing();
}

void KMResourceSelectionMatrix::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    updateFocusRing();
}

void KMResourceSelectionMatrix::paintEvent(QPaintEvent*)
{
    // The matrix itself draws nothing: the tiles draw themselves and the ring lies over them.
}

void KMResourceSelectionMatrix::updateFocusRing()
{
    const bool focused = hasFocus();
    // The ring is created at the first focus and afterwards only shown or hidden, so a matrix that
    // never had the focus has none.
    if (!focused && !m_focusRing)
        return;
    if (!m_focusRing)
        m_focusRing = new KMResourceSelectionMatrixDetail::FocusRing(this);
    m_focusRing->setGeometry(visibleRect().toAlignedRect());
    m_focusRing->setVisible(focused);
    // A tile created after the ring is stacked above it, so the ring is raised again at each
    // update while focused.
    if (focused)
        m_focusRing->raise();
}

bool KMResourceSelectionMatrix::isFocusRingShown() const
{
    // isVisible also depends on the ancestors, so this is false while the matrix itself is hidden.
    return m_focusRing && m_focusRing->isVisible();
}
