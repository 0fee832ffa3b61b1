/*
 * Shows one PDF page in a widget and lets the user select and copy its text. drawPage() loads the
 * page's resources and sizes the view through zoomTo(); the next paintEvent() renders the page
 * into a pixmap if the cached one is stale, then paints the selection over it. pageTransform() is
 * the one mapping between page space and view pixels, and its inverse turns mouse positions into
 * page points. A press goes through trackPress(), which counts clicks, to mouseDown(), which
 * follows the drag in a loop of its own until the button is released.
 */
#include "PDFView.h"

#include "PDFColorSpace.h"
#include "PDFDisplay.h"
#include "PDFFont.h"
#include "PDFLineOfLays.h"
#include "PDFPage.h"
#include "PDFPageLays.h"
#include "PDFStorage.h"
#include "PDFXObject.h"

#include "AppKit/Cursor.h"
#include "AppKit/Event.h"
#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/QtEventSource.h"
#include "Foundation/NotificationCenter.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>

#include <cmath>

const QString PDFViewBecameFirstResponderNotification = QStringLiteral("PDFViewBecameFirstResponderNotification");
const QString PDFViewResignedFirstResponderNotification = QStringLiteral("PDFViewResignedFirstResponderNotification");

namespace PDFViewDetail {

// The grey of a view that shows no page.
const QColor kNoPageColor(128, 128, 128);

} // namespace PDFViewDetail

using namespace PDFViewDetail;

PDFView::PDFView(PDFDisplay* display, QWidget* parent) : QWidget(parent), m_nonretainedPDFDisplay(display)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent() has to cover the area itself, with the
    // grey fill or with the page pixmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // the cursor follows the lines of text
    resize(0, 0);
}

PDFView::~PDFView() { destroyPDFContext(); }

void PDFView::loadResourceDictionary(PDFDictionary* resources)
{
    PDFColorSpace::loadFromPDFResourcesDictionary(resources, m_pageColorSpaceDictionary, m_xrefToContextResourceDictionary);
    PDFFont::loadFromPDFResourcesDictionary(resources, m_pageFontDictionary, m_xrefToContextResourceDictionary);
    PDFXObject::loadFromPDFResourcesDictionary(resources, m_pageXObjectDictionary, m_xrefToContextResourceDictionary);
}

PDFColorSpace* PDFView::colorSpaceForResourceName(const QString& name) const
{
    // A name that was not loaded gives null. The returned pointer is borrowed from the map, which
    // holds the reference; the two lookups below work the same way.
    return static_cast<PDFColorSpace*>(m_pageColorSpaceDictionary.value(name).get());
}

PDFFont* PDFView::fontForResourceName(const QString& name) const
{
    return static_cast<PDFFont*>(m_pageFontDictionary.value(name).get());
}

PDFXObject* PDFView::xObjectForResourceName(const QString& name) const
{
    return static_cast<PDFXObject*>(m_pageXObjectDictionary.value(name).get());
}

PDFStorage* PDFView::pdfStorage() const { return m_nonretainedPDFDisplay ? m_nonretainedPDFDisplay->storage() : nullptr; }

void PDFView::drawPage(PDFPage* page)
{
    // Showing the same page again does nothing, so the cached drawing is kept.
    if (page == m_page)
        return;
    m_page = page;
    invalidateCache();
    if (!page) {
        update();
        return;
    }
    // The resources are loaded before any painting, because rendering the page is handed this view
    // and can look them up by name.
    loadResourceDictionary(page->resourceDictionary());
    const QRectF box = page->displayBox();
    const int rotation = page->rotation();
    // A page with the same box and rotation needs no new size or bounds, only a repaint from the
    // cache invalidated above. Otherwise zoomTo() works out the geometry again at the current
    // zoom.
    if (box == m_displayBox && rotation == m_rotation) {
        update();
        return;
    }
    m_displayBox = box;
    m_rotation = rotation;
    zoomTo(m_zoomFactor);
}

void PDFView::zoomTo(float zoomFactor)
{
    const qreal x = m_displayBox.x(), y = m_displayBox.y(), w = m_displayBox.width(), h = m_displayBox.height();
    const bool turned = m_rotation == 90 || m_rotation == 270;
    m_boundsSize = turned ? QSizeF(h, w) : QSizeF(w, h);
    // The bounds turn by 360 degrees less the page's rotation, and their origin is the corner of
    // the box that pageTransform() puts at the lower left of the view. At rotation 90 that is the
    // box's lower right corner.
    switch (m_rotation) {
    case 90: m_boundsRotation = 270, m_boundsOrigin = QPointF(x + w, y); break;
    case 180: m_boundsRotation = 180, m_boundsOrigin = QPointF(x + w, y + h); break;
    case 270: m_boundsRotation = 90, m_boundsOrigin = QPointF(x, y + h); break;
    default: m_boundsRotation = 0, m_boundsOrigin = QPointF(x, y); break;
    }
    // A 612 by 792 box turned by 90 has bounds of 792 by 612, and at zoom 1.5 the view becomes
    // 1188 by 918 pixels.
    const QSize frame(qRound(m_boundsSize.width() * zoomFactor), qRound(m_boundsSize.height() * zoomFactor));
    setFixedSize(frame);
    m_zoomFactor = zoomFactor;
    invalidateCache();
    // Must follow setFixedSize(), since the window's limit is computed from the view's current
    // size.
    constrainWindow();
    update();
}

QTransform PDFView::pageTransform() const
{
    // Page space has y upward; the view's pixels have y downward, with the page turned
    // clockwise by its rotation.
    const qreal z = m_zoomFactor, x = m_displayBox.x(), y = m_displayBox.y();
    const qreal w = m_displayBox.width(), h = m_displayBox.height();
    // The offsets bring the turned box to the view's origin. For a 612 by 792 box at (0, 0) and
    // zoom 1, the unturned page puts (0, 792) at the top left of the view; at rotation 90 it is
    // (0, 0) that lands there, and (0, 792) goes to the top right.
    switch (m_rotation) {
    case 90: return QTransform(0, z, z, 0, -y * z, -x * z);
    case 180: return QTransform(-z, 0, 0, z, (x + w) * z, -y * z);
    case 270: return QTransform(0, -z, -z, 0, (y + h) * z, (x + w) * z);
    default: return QTransform(z, 0, 0, -z, -x * z, (y + h) * z);
    }
}

QRectF PDFView::widgetRectOfPageRect(const QRectF& rect) const { return pageTransform().mapRect(rect); }

void PDFView::refreshCache()
{
    // The pixmap is sized in device pixels: a 600 by 800 view at ratio 2 gets 1200 by 1600.
    // Setting the ratio on the pixmap lets it be drawn at the view's logical size.
    const QSize size = this->size() * devicePixelRatioF();
    if (m_cache.size() != size)
        m_cache = QPixmap(size.expandedTo(QSize(1, 1)));
    m_cache.setDevicePixelRatio(devicePixelRatioF());
    m_cache.fill(Qt::white);
    if (m_page) {
        m_drawingError = m_page->drawInPDFView(this);
        if (!m_drawingError.isNull())
            qWarning().noquote() << QStringLiteral("PDF page %1 cannot be drawn: %2 (%3)")
                                        .arg(m_page->pageNumber())
                                        .arg(m_drawingError.localizedDescription(), m_drawingError.localizedFailureReason());
    }
    // Set even when drawing failed, so a broken page is not drawn and logged again at every paint.
    m_cacheIsValid = true;
}

// Mouse presses and selectAll() read the page's text through here. Painting, the cursor and
// copying use only what has already been read, so before that they find no text.
PDFPageLays* PDFView::readLaysForPage(PDFPage* page)
{
    if (!page)
        return nullptr;
    if (PDFPageLays* lays = page->pageLays())
        return lays;
    // Loaded first because the read is handed this view as the place to find resources by name.
    loadResourceDictionary(page->resourceDictionary());
    return page->readPageLaysInPDFView(this);
}

void PDFView::setCanDraw(bool canDraw)
{
    m_canDraw = canDraw;
    update();
}

QSize PDFView::maximumWindowSize() const
{
    QSize size = this->size();
    QWidget* viewport = parentWidget();
    // A scroll area holds its widget inside a viewport, so the scroll area is two parents up.
    auto* scrollView = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (scrollView) {
        // Room for both scrollers, no border.
        const int scroller = scrollView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollView);
        // An 800 by 600 view with scroll bars 15 pixels thick allows a window content of 815 by
        // 615.
        size += QSize(scroller, scroller);
    }
    return size;
}

void PDFView::constrainWindow()
{
    QWidget* top = window();
    // A view that is its own window already has the fixed size from zoomTo().
    if (!m_shouldConstrainWindow || !top || top == this)
        return;
    // The maximum is never set below the window's minimum size.
    top->setMaximumSize(maximumWindowSize().expandedTo(top->minimumSize()));
}

void PDFView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_page || !m_canDraw) {
        painter.fillRect(event->rect(), kNoPageColor);
        return;
    }
    if (!m_cacheIsValid)
        refreshCache();
    painter.drawPixmap(0, 0, m_cache);
    // The selection is painted over the pixmap and not into it, so changing it does not render the
    // page again. The painter works in page space here, so the exposed rectangle is mapped back
    // into page space too.
    if (PDFPageLays* lays = m_page->pageLays()) {
        const QTransform transform = pageTransform();
        painter.setTransform(transform);
        lays->drawSelectedLaysInRect(transform.inverted().mapRect(QRectF(event->rect())), painter);
    }
}

Qt::CursorShape PDFView::cursorShapeAt(const QPointF& location) const
{
    PDFPageLays* lays = m_page ? m_page->pageLays() : nullptr;
    if (!lays || !rect().contains(location.toPoint()))
        return Qt::ArrowCursor;
    // Line frames are in page space, so the pointer is converted once and then compared with each
    // line in turn.
    const QPointF point = pageTransform().inverted().map(location);
    for (const Ref<PDFLineOfLays>& line : lays->lines())
        if (line->frame().contains(point))
            return Qt::IBeamCursor;
    return Qt::ArrowCursor;
}

void PDFView::mouseMoveEvent(QMouseEvent* event)
{
    // The cursor is left alone while a button is held.
    if (event->buttons() == Qt::NoButton)
        setCursor(cursorShapeAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void PDFView::mousePressEvent(QMouseEvent* event) { trackPress(event); }

void PDFView::mouseDoubleClickEvent(QMouseEvent* event) { trackPress(event); }

void PDFView::trackPress(QMouseEvent* event)
{
    // Each press is tracked by a source of its own, which cannot see the presses before it: the
    // series is counted here. A double-click event for a press already counted is dropped.
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (event->button() == Qt::LeftButton) {
        if (doubleClick && m_clickCount > 0 && event->timestamp() == m_lastPressTime)
            return;
        const QStyleHints* hints = QGuiApplication::styleHints();
        // A press continues the series when it comes soon enough and close enough to the last one.
        // Checking the order of the timestamps first keeps the unsigned subtraction from wrapping
        // if the clock steps back.
        const bool again = m_clickCount > 0 && event->timestamp() >= m_lastPressTime
            && event->timestamp() - m_lastPressTime <= quint64(hints->mouseDoubleClickInterval())
            && (event->position() - m_lastPressLocation).manhattanLength() <= hints->startDragDistance();
        // With an interval of 400 ms, presses in one place at 1000, 1200 and 1400 count 1, 2 and
        // 3. A double-click event that continues no series counts as 2.
        m_clickCount = again ? m_clickCount + 1 : doubleClick ? 2 : 1;
        m_lastPressTime = event->timestamp();
        m_lastPressLocation = event->position();
    }
    const int clickCount = m_clickCount;
    // The count is captured by value, so the event handed to mouseDown() carries the count as of
    // this press.
    const auto run = [this, clickCount](const Event& down) {
        Event counted = down;
        counted.clickCount = clickCount;
        mouseDown(counted);
    };
    // When the source does not run the press, it gets the default handling.
    if (!QtEventSource::runMouseDown(this, event, m_eventSource, run))
        QWidget::mousePressEvent(event);
}

void PDFView::mouseDown(const Event& event)
{
    PDFPageLays* lays = event.type == EventType::LeftMouseDown ? readLaysForPage(m_page) : nullptr;
    if (!lays)
        return;
    const QTransform toPage = pageTransform().inverted();
    const bool extending = event.modifierFlags & (ModifierFlag::Shift | ModifierFlag::Option);
    // Taken before the selection is cleared, so the first repaint also covers the old highlight.
    QRectF previousFrame = lays->selectedLinesRect();
    std::optional<NSRange> anchor;
    if (extending) {
        const qsizetype m = lays->rangeOfMousePoint(toPage.map(event.locationInView)).location;
        const NSRange selection = lays->selectionRange();
        if (lays->hasSelection() && selection.length > 0) {
            const qsizetype s = selection.location, e = selection.end();
            // The end of the selection farther from the mouse stays fixed. With 10 to 20 selected,
            // a press at 18 anchors at 10 and a press at 12 anchors at 20; a tie anchors at the
            // end. Without a selection the anchor stays unset and the first hit below becomes it.
            anchor = std::llabs(m - e) < std::llabs(m - s) ? NSRange{s, 0} : NSRange{e, 0};
        }
    } else {
        lays->clearSelectionRange();
        // The click count picks the mode, and a fourth click or later counts as the third. An
        // extending press skips this and keeps the earlier mode.
        lays->setSelectionMode(std::clamp(event.clickCount, 1, 3));
    }
    bool pushed = false;
    std::optional<Event> current = event;
    while (current) {
        const NSRange hit = lays->rangeOfMousePoint(toPage.map(current->locationInView));
        if (!anchor)
            anchor = hit;
        // The union covers anchor, hit and all between them, so dragging backward works like
        // dragging forward.
        const NSRange selection = NSUnionRange(*anchor, hit);
        lays->setSelectionRange(selection);
        // The text cursor is pushed once, when something is first selected, and the flag makes the
        // pop at the end match it.
        if (!pushed && selection.length > 0) {
            Cursor::IBeamCursor().push();
            pushed = true;
        }
        const QRectF frame = lays->selectedLinesRect();
        // repaint() paints at once, so the highlight follows the drag inside this loop. Uniting
        // the old and new frames also wipes text that has just left the selection, and the extra
        // pixel covers edges lost to rounding.
        repaint(widgetRectOfPageRect(frame.united(previousFrame)).toAlignedRect().adjusted(-1, -1, 1, 1));
        previousFrame = frame;
        // The release is checked only after its position has been applied, so the selection ends
        // where the button went up. Without an event source only the first event is handled.
        if (current->type == EventType::LeftMouseUp || !m_eventSource)
            break;
        current = m_eventSource->nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp);
    }
    if (pushed)
        Cursor::pop();
}

bool PDFView::event(QEvent* event)
{
    // Tab is the view's own key (it shows the links), not a move to the next control.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

void PDFView::keyPressEvent(QKeyEvent* event)
{
    // Tab with a modifier other than the keypad's goes on to the base class, though event() still
    // reports it as handled.
    if (event->key() == Qt::Key_Tab && !(event->modifiers() & ~Qt::KeypadModifier)) {
        m_drawLinks = !m_drawLinks;
        update();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PDFView::focusInEvent(QFocusEvent* event)
{
    NotificationCenter::defaultCenter().post(PDFViewBecameFirstResponderNotification, this);
    QWidget::focusInEvent(event);
}

void PDFView::focusOutEvent(QFocusEvent* event)
{
    NotificationCenter::defaultCenter().post(PDFViewResignedFirstResponderNotification, this);
    QWidget::focusOutEvent(event);
}

void PDFView::selectAll()
{
    PDFPageLays* lays = readLaysForPage(m_page);
    if (!lays)
        return;
    // The range starts at character 0 and covers the full count, whatever was selected before.
    lays->setSelectionRange({0, lays->characterCount()});
    repaint();
}

QString PDFView::selectedString() const
{
    PDFPageLays* lays = m_page ? m_page->pageLays() : nullptr;
    return lays ? lays->selectedString() : QString();
}

bool PDFView::writeSelectionToPasteboard(Pasteboard& pasteboard) const
{
    PDFPageLays* lays = m_page ? m_page->pageLays() : nullptr;
    if (!lays)
        return false;
    const KFRTFGenerator generator = lays->selectionRTFGenerator();
    const QString text = generator.asciiString();
    // Checked before the pasteboard is touched, so copying with nothing selected leaves its
    // contents in place.
    if (text.isEmpty())
        return false;
    pasteboard.declareTypes({Pasteboard::RTFType, Pasteboard::StringType});
    pasteboard.setData(generator.rtfData(), Pasteboard::RTFType);
    pasteboard.setString(text, Pasteboard::StringType);
    return true;
}

bool PDFView::copy() const
{
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    return writeSelectionToPasteboard(pasteboard);
}

PDFView* PDFView::validRequestorForSendType(const QString& sendType, const QString& returnType)
{
    PDFPageLays* lays = m_page ? m_page->pageLays() : nullptr;
    const bool textType = sendType == Pasteboard::StringType || sendType == Pasteboard::RTFType;
    // The view can supply text but accepts none back, so a request with a return type is refused,
    // as is one without selected characters.
    if (textType && returnType.isEmpty() && lays && lays->hasSelection() && lays->selectionRange().length > 0)
        return this;
    return nullptr;
}

void PDFView::saveAsRTF()
{
    if (m_nonretainedPDFDisplay)
        m_nonretainedPDFDisplay->saveAsType(QStringLiteral("RTF"), QStringLiteral("rtf"));
}

void PDFView::saveAsASCII()
{
    if (m_nonretainedPDFDisplay)
        m_nonretainedPDFDisplay->saveAsType(QStringLiteral("ASCII"), QString());
}

void PDFView::jumpToSelection()
{
    PDFStorage* storage = pdfStorage();
    if (!storage || !m_nonretainedPDFDisplay)
        return;
    const int index = m_nonretainedPDFDisplay->pageIndex();
    const auto& pages = storage->pages();
    // The index comes from the display and not from m_page, so it is checked against the page list
    // before use.
    if (index < 0 || index >= pages.size())
        return;
    PDFPageLays* lays = pages[index]->pageLays();
    if (!lays)
        return;
    const QRect frame = widgetRectOfPageRect(lays->selectedLinesRect()).toAlignedRect();
    QWidget* viewport = parentWidget();
    if (auto* scrollView = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr)
        scrollView->ensureVisible(frame.center().x(), frame.center().y(), frame.width() / 2, frame.height() / 2);
}
