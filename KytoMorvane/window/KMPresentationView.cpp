/*
 * Shows one canvas scaled to fit the view, and turns keys and clicks into page changes, followed
 * links or the end of the presentation. Page changes go through showPageAtIndex to setGraphModel,
 * which drops the state tied to the old canvas and fits the new one. Drawing stacks the
 * background, an image of the rendered graphics and the highlight outline; a changed graphic
 * discards that image, while moving the outline keeps it. Pointer moves update the highlight,
 * inform the delegate and push back the deadline at which an idle cursor is hidden.
 */
#include "window/KMPresentationView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Link.h"
#include "graphics/LinkWindowController.h"

#include "AppKit/BezierPath.h"
#include "AppKit/MenuItem.h"
#include "AppKit/QtEventSource.h"
#include "KytoFoundation/KFPreference.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The outline's colour when "PresentationHighlightColor" holds none.
const QColor kDefaultHighlightColor(56, 117, 215);

// Graphics on master layers, on locked layers and locked graphics all answer a click.
constexpr unsigned kPresentationHitOptions =
    MorvaneView::HitMasterLayers | MorvaneView::HitLockedLayers | MorvaneView::HitLockedGraphics;

// One clock shared by every view. While it is empty, now() falls back on a steady timer of its
// own.
KMPresentationView::Clock& presentationClock()
{
    static KMPresentationView::Clock clock;
    return clock;
}

bool isUndoOrRedo(const QString& action)
{
    return action == QLatin1String("documentUndo:") || action == QLatin1String("documentRedo:");
}

} // namespace

void KMPresentationView::setClock(Clock clock) { presentationClock() = std::move(clock); }

// Seconds from an arbitrary start: the fallback timer begins at its first use, so only the
// difference between two readings means anything.
double KMPresentationView::now()
{
    if (presentationClock())
        return presentationClock()();
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return double(steady.nsecsElapsed()) / 1e9;
}

KMPresentationView::KMPresentationView(const QRectF& frame, QWidget* parent)
    : PaletteView(frame, parent),
      m_presentationHighlightBehavior(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightBehavior"))),
      m_presentationHighlightWidth(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightWidth"))),
      m_presentationHighlightBadge(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightBadge")))
{
    // These preferences affect the outline and the badge, which are drawn over the cached
    // graphics, so the cache is kept. The callbacks capture this, hence their removal in the
    // destructor.
    for (KFPreference* preference : {m_presentationHighlightBehavior, m_presentationHighlightWidth, m_presentationHighlightBadge})
        KFPreference::addObserver(this, [this](KFPreference*) {
            redisplayKeepingCache(bounds());
            if (isVisible())
                retargetAtMouse();
        }, preference);
    // Without tracking, Qt reports moves only while a button is held, and neither the hover
    // highlight nor the cursor's return would work.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    initHideCursor();
}

KMPresentationView::~KMPresentationView()
{
    for (KFPreference* preference : {m_presentationHighlightBehavior, m_presentationHighlightWidth, m_presentationHighlightBadge})
        KFPreference::removeObserver(this, preference);
}

int KMPresentationView::highlightBehavior() const { return int(m_presentationHighlightBehavior->integerValue()); }

float KMPresentationView::highlightWidth() const
{
    const float width = m_presentationHighlightWidth->floatValue();
    // Zero or a negative width counts as unset.
    return width > 0 ? width : kDefaultHighlightWidth;
}

bool KMPresentationView::drawsHighlightBadge() const { return m_presentationHighlightBadge->boolValue(); }

QColor KMPresentationView::highlightColor() const
{
    const QColor stored(KFPreference::preferenceForKey(QStringLiteral("PresentationHighlightColor"))->objectValue().toString());
    return stored.isValid() ? stored : kDefaultHighlightColor;
}

// The size of one pixel in the view's own units: 0.5 at 2 pixels per point.
qreal KMPresentationView::onePixel() const
{
    const double scale = pixelsPerPoint();
    return scale > 0 ? 1.0 / scale : 1.0;
}

void KMPresentationView::setGraphModel(KMModel* model)
{
    m_cachedGraphics = QImage();
    m_highlightGraphic.reset();
    // Gets updateSize past its check for unchanged bounds, even when the new canvas has the size
    // of the old one.
    m_fittedBounds = QRectF();
    PaletteView::setGraphModel(model);
    updateSize();
    setNeedsDisplay();
    if (isVisible())
        retargetAtMouse();
}

QPointF KMPresentationView::mouseLocation() const { return mapFromGlobal(QCursor::pos()); }

void KMPresentationView::retargetAtMouse() { updateTargetForMousePosition(mouseLocation()); }

// ---- Paging -------------------------------------------------------------------------------------

QList<KMModel*> KMPresentationView::pages() const
{
    // Built afresh on each call, so paging follows canvases added, removed or reordered in the
    // meantime.
    QList<KMModel*> canvases;
    KMModel* model = graphModel();
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document)
        return canvases;
    for (const Ref<KMModel>& canvas : document->models())
        canvases.append(canvas.get());
    return canvases;
}

// Gives -1 when there is no canvas or the document does not list it; both paging methods test for
// that.
qsizetype KMPresentationView::currentPageIndex() const { return pages().indexOf(graphModel()); }

void KMPresentationView::showPageAtIndex(qsizetype index)
{
    const QList<KMModel*> canvases = pages();
    if (index < 0 || index >= canvases.size())
        return;
    // The canvas already showing is not set again, which would throw away its rendered image. The
    // strip is still told, so its selection matches.
    if (canvases.at(index) != graphModel())
        setGraphModel(canvases.at(index));
    if (m_delegate)
        m_delegate->updateNavigationSelection();
}

void KMPresentationView::showNextPage()
{
    const qsizetype index = currentPageIndex();
    // Without the first test, an index of -1 would become 0 and jump to the first canvas. On the
    // last canvas nothing moves and only the strip's selection is refreshed.
    if (index >= 0 && index + 1 < pages().size())
        showPageAtIndex(index + 1);
    else if (m_delegate)
        m_delegate->updateNavigationSelection();
}

void KMPresentationView::showPreviousPage()
{
    const qsizetype index = currentPageIndex();
    if (index > 0)
        showPageAtIndex(index - 1);
    else if (m_delegate)
        m_delegate->updateNavigationSelection();
}

void KMPresentationView::hidePresentation()
{
    if (m_delegate)
        m_delegate->hidePresentation();
}

// ---- Keys ---------------------------------------------------------------------------------------

void KMPresentationView::keyPressEvent(QKeyEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> converted = source.eventFromQtEvent(this, event);
    // The base class is not called: its default ignores the key, and Qt would then offer it to the
    // parent widget.
    if (converted && converted->type == EventType::KeyDown)
        keyDown(*converted);
}

void KMPresentationView::keyDown(const Event& event)
{
    const QString& characters = event.characters.isEmpty() ? event.charactersIgnoringModifiers : event.characters;
    // A dead key types nothing yet: it is passed over, and the number typed so far with it.
    const char16_t key = characters.isEmpty() ? 0 : characters.at(0).unicode();
    if (key >= u'0' && key <= u'9') {
        constexpr unsigned kLargest = std::numeric_limits<unsigned>::max();
        const unsigned digit = unsigned(key - u'0');
        // Digits build up a canvas number: 1 then 2 gives 12. Overflow is tested by division
        // before it can happen, and the number then sticks at the largest value. With 32 bits,
        // 429496729 followed by 5 still fits, but followed by 6 it does not.
        m_typedNumber = m_typedNumber > (kLargest - digit) / 10 ? kLargest : m_typedNumber * 10 + digit;
        return;
    }
    switch (key) {
    case u'n':
    case u'N':
    case u' ':
        showNextPage();
        break;
    case u'p':
    case u'P':
        showPreviousPage();
        break;
    case u'-':
    case EventKeys::Escape:
        hidePresentation();
        break;
    case EventKeys::Return:
    case EventKeys::Enter:
        insertNewline();
        break;
    case EventKeys::LeftArrow:
    case EventKeys::UpArrow:
    case EventKeys::PageUp:
    case EventKeys::Delete:
        showPreviousPage();
        break;
    case EventKeys::RightArrow:
    case EventKeys::DownArrow:
    case EventKeys::PageDown:
        showNextPage();
        break;
    case EventKeys::Home:
        showPageAtIndex(0);
        break;
    case EventKeys::End:
        // With no canvases this passes -1, which showPageAtIndex ignores.
        showPageAtIndex(pages().size() - 1);
        break;
    default:
        break;
    }
    // A key other than a digit ends the number: 1, n, 2, Return goes to canvas 2, not 12.
    m_typedNumber = 0;
}

void KMPresentationView::insertNewline()
{
    const unsigned typed = std::exchange(m_typedNumber, 0);
    // A typed 0 is the same as no number at all.
    if (typed == 0) {
        showNextPage();
        return;
    }
    const qsizetype count = pages().size();
    // The typed number counts from 1 and is capped at the last canvas: with 5 canvases, 3 shows
    // index 2 and 12 shows index 4.
    showPageAtIndex(std::min<qsizetype>(qsizetype(typed), count) - 1);
}

// ---- Commands -----------------------------------------------------------------------------------

bool KMPresentationView::respondsToAction(const QString& action) const { return isUndoOrRedo(action); }

// Reports undo and redo as handled without doing anything, and validateMenuItem refuses their menu
// items.
bool KMPresentationView::performAction(const QString& action, QObject* sender)
{
    Q_UNUSED(sender);
    return isUndoOrRedo(action);
}

bool KMPresentationView::validateMenuItem(MenuItem& item) { return !isUndoOrRedo(item.action()); }

Responder* KMPresentationView::nextResponder() const { return Responder::nearestResponder(parentWidget()); }

// ---- Clicks -------------------------------------------------------------------------------------

void KMPresentationView::mouseReleaseEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> converted = source.eventFromQtEvent(this, event);
    if (converted && converted->type == EventType::LeftMouseUp)
        mouseUp(*converted);
}

void KMPresentationView::mouseUp(const Event& event)
{
    Graphic* graphic = graphicUnderPoint(canvasPoint(event), kPresentationHitOptions);
    if (graphic && graphic->link()) {
        Link* link = graphic->link();
        // Following a link may change the canvas or its graphics, so this reference holds the link
        // until its type has been read below.
        const Ref<Link> keep(link);
        // The cast gives null when there is no delegate or it is not a LinkWindowController as
        // well.
        link->followLinkForGraphic(graphic, dynamic_cast<LinkWindowController*>(m_delegate));
        if (link->linkType() == Link::LayersAction && highlightBehavior() != NoHighlight) {
            // The layers shown may change under the pointer: what it highlights is looked for
            // again once the action has run.
            const QPointF location = event.locationInView;
            // With this as the context, the call is dropped if the view is destroyed first. The
            // position is copied because the event does not last that long.
            QTimer::singleShot(kLayersActionRetargetDelay, this, [this, location] { updateTargetForMousePosition(location); });
        }
        return;
    }
    // In this mode a click on a graphic without a link outlines it instead of paging on.
    if (graphic && highlightBehavior() == HighlightClicked) {
        setSelectedGraphic(graphic);
        return;
    }
    showNextPage();
}

// ---- The pointer --------------------------------------------------------------------------------

void KMPresentationView::initHideCursor()
{
    if (!m_hideCursorTimer) {
        m_hideCursorTimer = new QTimer(this);
        m_hideCursorTimer->setSingleShot(true);
        QObject::connect(m_hideCursorTimer, &QTimer::timeout, this, [this] { hideCursor(); });
    }
    // The deadline decides when the cursor is hidden and the timer only wakes the check; a
    // negative deadline means hiding is off.
    m_hideCursorAt = now() + kHideCursorDelay;
    scheduleCursorTimer();
}

void KMPresentationView::scheduleCursorTimer()
{
    if (!m_hideCursorTimer || m_hideCursorAt < 0)
        return;
    const double wait = std::max(0.0, m_hideCursorAt - now());
    // Rounded up so that the timer is not set short of the deadline: 0.0123 seconds becomes 13
    // milliseconds.
    m_hideCursorTimer->start(int(std::ceil(wait * 1000)));
}

void KMPresentationView::killHideCursorTimer()
{
    if (m_hideCursorTimer)
        m_hideCursorTimer->stop();
    // mouseMoved leaves a negative deadline alone, so pointer moves do not start the timer again;
    // initHideCursor does. A cursor already hidden is left as it is.
    m_hideCursorAt = -1;
}

void KMPresentationView::hideCursor()
{
    if (m_hideCursorAt < 0)
        return;
    const double time = now();
    // A tick ahead of the deadline hides nothing and waits out the remainder. If the pointer is
    // outside the view, the cursor is left alone and checked again a period later.
    if (time >= m_hideCursorAt) {
        if (rect().contains(mouseLocation().toPoint()) && !m_cursorHidden) {
            m_cursorHidden = true;
            setCursor(Qt::BlankCursor);
        }
        // The timer repeats: the next tick one period on.
        m_hideCursorAt = time + kHideCursorDelay;
    }
    scheduleCursorTimer();
}

void KMPresentationView::showCursorAgain()
{
    if (!m_cursorHidden)
        return;
    m_cursorHidden = false;
    unsetCursor();
}


void KMPresentationView::updateSize()
{
    KMModel* model = graphModel();
    const QSizeF frame = QSizeF(size());
    if (!model || frame.width() <= 0 || frame.height() <= 0)
        return;
    const QSizeF canvas = model->canvasSize();
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return;
    QRectF fitted;
    // The tighter dimension fills the view and the other gets equal margins. A 450 by 450 canvas
    // in a 1600 by 900 view takes the second branch: the width becomes 1600 * 450 / 900 = 800, the
    // left edge -175 and the scale 1600 / 800 = 2.
    if (canvas.width() / frame.width() > canvas.height() / frame.height()) {
        const qreal height = frame.height() * canvas.width() / frame.width();
        fitted = QRectF(0, -(height - canvas.height()) / 2, canvas.width(), height);
    } else {
        const qreal width = frame.width() * canvas.height() / frame.height();
        fitted = QRectF(-(width - canvas.width()) / 2, 0, width, canvas.height());
    }
    // Refitting costs a new rendering, so equal bounds stop here; callers that need it regardless
    // clear m_fittedBounds first.
    if (fitted == m_fittedBounds)
        return;
    m_fittedBounds = fitted;
    setBoundsScale(frame.width() / fitted.width());
    setBoundsOrigin(fitted.topLeft());
    m_cachedGraphics = QImage();
    setNeedsDisplayAtNewGeometry();
}

void KMPresentationView::resizeEvent(QResizeEvent* event)
{
    MorvaneView::resizeEvent(event);
    updateSize();
}

void KMPresentationView::modelChanged(const Notification& notification)
{
    PaletteView::modelChanged(notification);
    m_cachedGraphics = QImage();
    m_fittedBounds = QRectF();
    updateSize();
    update();
}

void KMPresentationView::layerInModelChanged(const Notification& notification)
{
    PaletteView::layerInModelChanged(notification);
    // The fit depends only on the sizes of the canvas and the view, so unlike in modelChanged it
    // is kept.
    m_cachedGraphics = QImage();
    update();
}

void KMPresentationView::setNeedsDisplayInRect(const QRectF& rect)
{
    // A graphic changed: the rendered graphics are out of date, unless they are being rendered.
    if (!m_refreshingCache)
        m_cachedGraphics = QImage();
    PaletteView::setNeedsDisplayInRect(rect);
}

// Borrows the flag that marks a rendering in progress, so a call that comes back to
// setNeedsDisplayInRect spares the image. The earlier value is restored rather than false, as a
// rendering may already be under way.
void KMPresentationView::redisplayKeepingCache(const QRectF& rect)
{
    const bool refreshing = std::exchange(m_refreshingCache, true);
    PaletteView::setNeedsDisplayInRect(rect);
    m_refreshingCache = refreshing;
}

QRectF KMPresentationView::invalidationRectForGraphic(Graphic* graphic)
{
    QRectF rect = graphic->drawingBounds();
    // Only the highlighted graphic has an outline to cover as well. The margin is one pixel plus
    // one unit, 1.5 at 2 pixels per point.
    if (graphic == m_highlightGraphic.get()) {
        const qreal grow = onePixel() + 1;
        rect = rect.united(graphic->presentationHighlightBezierPath().toQPainterPath().boundingRect().adjusted(-grow, -grow, grow, grow));
    }
    return rect;
}

// The order matters, because invalidationRectForGraphic includes the outline only for the current
// highlight: the old graphic is measured before the assignment and the new one after it. Null
// clears the highlight.
void KMPresentationView::setSelectedGraphic(Graphic* graphic)
{
    Graphic* old = m_highlightGraphic.get();
    if (old == graphic)
        return;
    // The rendered graphics stay: only the outline moves.
    if (old)
        redisplayKeepingCache(invalidationRectForGraphic(old));
    m_highlightGraphic = graphic;
    if (graphic)
        redisplayKeepingCache(invalidationRectForGraphic(graphic));
}

void KMPresentationView::updateTargetForMousePosition(QPointF widgetPoint)
{
    if (highlightBehavior() != HighlightClickable)
        return;
    // The same hit options as for a click, so the outline marks the graphic a click would find.
    // Over empty canvas the result is null and the outline goes.
    setSelectedGraphic(graphicUnderPoint(convertFromWidget(widgetPoint), HitMasterLayers | HitLockedLayers | HitLockedGraphics));
}

void KMPresentationView::mouseMoved(const Event& event)
{
    showCursorAgain();
    updateTargetForMousePosition(event.locationInView);
    if (m_delegate)
        m_delegate->updateMouseLocation(event);
    if (m_hideCursorAt >= 0) {
        m_hideCursorAt = now() + kHideCursorDelay;
        scheduleCursorTimer();
    }
}

// ---- Drawing ----------------------------------------------------------------------------------

void KMPresentationView::drawRect(const QRectF& rect)
{
    QPainter* p = painter();
    KMModel* model = graphModel();
    if (!p || !model)
        return;
    p->fillRect(bounds(), canvasColor());
    drawBackgroundInRect(rect);
    drawCachedGraphics();
    // Drawn over the cached image and not into it, which is what lets the outline move without a
    // new rendering.
    drawHighlight();
}

void KMPresentationView::drawBackgroundInRect(const QRectF& rect)
{
    QPainter* p = painter();
    p->fillRect(rect, canvasColor());
    // Drawn anew each time, since the background graphic is not part of the cached image.
    if (Graphic* background = graphModel()->backgroundGraphic())
        background->drawInView(this);
}

void KMPresentationView::drawCachedGraphics()
{
    QPainter* p = painter();
    const QSizeF canvas = graphModel()->canvasSize();
    // A canvas narrower or lower than a point shows its background only.
    if (canvas.width() < 1 || canvas.height() < 1)
        return;
    // Device pixels per canvas unit: 2 pixels per point on a display with ratio 2 gives 4, so a
    // 450 by 450 canvas is rendered at 1800 by 1800 and stays sharp.
    const qreal scale = pixelsPerPoint() * p->device()->devicePixelRatioF();
    if (m_cachedGraphics.isNull()) {
        const QSize pixels(int(std::ceil(canvas.width() * scale)), int(std::ceil(canvas.height() * scale)));
        m_cachedGraphics = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cachedGraphics.fill(Qt::transparent);
        QPainter image(&m_cachedGraphics);
        image.setRenderHint(QPainter::Antialiasing);
        image.scale(scale, scale);
        // Keeps an invalidation raised while the graphics draw from discarding the very image
        // being painted.
        const bool refreshing = std::exchange(m_refreshingCache, true);
        // Drawing code takes its target from painter(), so the image's painter stands in for the
        // view's. It has to be swapped back before it goes out of scope at the end of this block.
        QPainter* own = exchangePainter(&image);
        drawGraphics(QRectF(QPointF(0, 0), canvas));
        exchangePainter(own);
        m_refreshingCache = refreshing;
    }
    p->drawImage(QRectF(QPointF(0, 0), canvas), m_cachedGraphics);
}

void KMPresentationView::drawHighlight()
{
    Graphic* graphic = m_highlightGraphic.get();
    if (!graphic)
        return;
    QPainter* p = painter();
    // The width is given in pixels and converted to the view's units, so it looks the same at any
    // zoom: 3 pixels at 2 per point is 1.5 units.
    QPen pen(highlightColor(), onePixel() * highlightWidth());
    pen.setMiterLimit(1.0);
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(pen);
    p->drawPath(graphic->presentationHighlightBezierPath().toQPainterPath());
    p->restore();
    if (highlightBehavior() != NoHighlight && drawsHighlightBadge())
        graphic->drawLinkInView(this);
}
