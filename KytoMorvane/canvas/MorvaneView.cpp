/*
 * Shows a canvas in a widget and lets the user select on it. setGraphModel ties the view to a
 * canvas, a fresh selection and their notifications, whose handlers mark areas for redrawing;
 * paintEvent then sets up a painter in canvas coordinates and hands the dirty area to drawRect.
 * prepareCachesInRect has the bitmaps of an area rendered, and those it leaves over follow in
 * timer steps that redraw as they progress. Hit testing, the rubber band and scrolling share one
 * geometry, made of the bounds origin, the bounds scale and the document scroll.
 */
#include "canvas/MorvaneView.h"

#include "drawing/KMImageCaches.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/TableGroup.h"
#include "graphics/TrackingLoop.h"
#include "lines/LineGraphic.h"

#include "AppKit/EventSource.h"
#include "Foundation/NSRange.h"
#include "Foundation/Notification.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace {

// The rubber band's highlight and outline colours.
constexpr qreal kRubberbandHighlightAlpha = 0.25;
// Rubber-band redisplay reaches this far around its rectangles.
constexpr qreal kRubberbandOutset = 2; // window units
// A band thinner than this still touches what it crosses.
constexpr qreal kLeastBandSide = 0.00001; // points
// The band's corner is kept this far inside the visible area while dragging.
constexpr qreal kBandAutoscrollMargin = 10; // points
// While bitmaps left by a pass are rendered after it, what is done shows this often.
constexpr qint64 kLaterBitmapsProgressInterval = 250; // ms

// The steady clock never steps back, so differences between two readings stay valid when the
// system time is changed.
qint64 monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isLine(const Graphic* graphic) { return dynamic_cast<const LineGraphic*>(graphic) != nullptr; }

// The default rectangle stands for no band. A band with no width or height but a position of its
// own still counts as one, which isEmpty would deny.
bool isZeroRect(const QRectF& rect) { return rect == QRectF(); }

} // namespace

MorvaneView::MorvaneView(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame.toAlignedRect());
    // Qt no longer erases the background before a paint, so the drawing has to cover every pixel
    // of the dirty area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MorvaneView::~MorvaneView()
{
    // Observers are known by address, and this must be the same MorvaneView address that
    // setGraphModel registered. The handlers capture this, so none may be left behind.
    NotificationCenter::defaultCenter().removeObserver(static_cast<MorvaneView*>(this));
}

// ---- Canvas and selection -------------------------------------------------------------------

void MorvaneView::stopObservingModel()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const void* observer = this;
    // Does nothing without a canvas, so callers must let go of m_graphModel only afterwards.
    if (m_graphModel) {
        center.removeObserver(observer, GraphicsInvalidationNotification, m_graphModel.get());
        center.removeObserver(observer, ModelDidChangeNotification);
        center.removeObserver(observer, LayerDidChangeInModelNotification);
    }
}

void MorvaneView::setGraphModel(KMModel* model)
{
    // Setting the same canvas again keeps its selection and observers.
    if (model == m_graphModel.get())
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const void* observer = this;
    if (m_selection) {
        m_selection = Ref<KMSelection>();
        // Removed by name alone, whatever the sender, since the selection has already been let go.
        center.removeObserver(observer, KMGraphicSelectionDidChangeNotification);
        center.removeObserver(observer, KMGraphicSelectionWillChangeNotification);
    }
    if (m_graphModel) {
        // Must run before m_graphModel is cleared: it needs the canvas both for its check and as
        // the sender to stop observing.
        stopObservingModel();
        m_graphModel = Ref<KMModel>();
    }
    setNeedsDisplay();
    if (!model)
        return;
    m_graphModel = Ref<KMModel>(model);
    // The selection has to exist before the observers below are added, as its address limits them
    // to notifications from this selection.
    createSelectionForModel(model);
    const void* selection = m_selection.get();
    center.addObserver(observer, KMGraphicSelectionDidChangeNotification, selection,
                       [this](const Notification& n) { selectionDidChange(n); });
    center.addObserver(observer, KMGraphicSelectionWillChangeNotification, selection,
                       [this](const Notification& n) { selectionWillChange(n); });
    center.addObserver(observer, ModelDidChangeNotification, model,
                       [this](const Notification& n) { modelChanged(n); });
    center.addObserver(observer, LayerDidChangeInModelNotification, model,
                       [this](const Notification& n) { layerInModelChanged(n); });
    center.addObserver(observer, GraphicsInvalidationNotification, model,
                       [this](const Notification& n) { invalidateGraphicsNotification(n); });
}

void MorvaneView::createSelectionForModel(KMModel* model)
{
    Ref<KMSelection> selection(new KMSelection());
    selection->setGraphModel(model);
    setSelection(selection);
}

void MorvaneView::setSelection(const Ref<KMSelection>& selection) { m_selection = selection; }

QList<Ref<Graphic>> MorvaneView::graphics() const
{
    return m_graphModel ? m_graphModel->graphics() : QList<Ref<Graphic>>();
}

QList<Graphic*> MorvaneView::selectedGraphics() const
{
    return m_selection ? m_selection->selectedGraphics() : QList<Graphic*>();
}

void MorvaneView::selectionWillChange(const Notification& notification)
{
    Q_UNUSED(notification);
    // Marks the highlights of the selection as it still is, so that those about to go are erased;
    // selectionDidChange marks the ones that came.
    setNeedsDisplayInRect(selectedDrawingBoundsForGraphics(selectedGraphics()));
}

void MorvaneView::selectionDidChange(const Notification& notification)
{
    Q_UNUSED(notification);
    setNeedsDisplayInRect(selectedDrawingBoundsForGraphics(selectedGraphics()));
}

void MorvaneView::modelChanged(const Notification& notification)
{
    Q_UNUSED(notification);
    setNeedsDisplay();
}

void MorvaneView::layerInModelChanged(const Notification& notification)
{
    // A locked or renamed layer may draw differently where it asks for no redraw of its own.
    dropKeptFrames();
    // Only a change of visibility redraws the whole view from here.
    if (notification.userInfo.value(KMNotificationUserInfoDictionaryLayerVisibilityKey).toBool())
        setNeedsDisplay();
}

// ---- Answers --------------------------------------------------------------------------------

QColor MorvaneView::canvasColor() const { return m_graphModel ? m_graphModel->canvasColor() : QColor(); }

bool MorvaneView::areMagnetsVisible() const
{
    GraphDocument* document = m_graphModel ? m_graphModel->document() : nullptr;
    return document && document->magnetsVisible();
}

bool MorvaneView::areLinksVisible() const
{
    GraphDocument* document = m_graphModel ? m_graphModel->document() : nullptr;
    return document && document->linksVisible();
}

bool MorvaneView::areNotesVisible() const
{
    GraphDocument* document = m_graphModel ? m_graphModel->document() : nullptr;
    return document && document->notesVisible();
}

Graphic* MorvaneView::graphicWithLinkUnderPoint(QPointF point, const QList<Ref<Graphic>>& graphics)
{
    if (!areLinksVisible())
        return nullptr;
    // Graphics are listed front first, so the first badge found is the one on top. A group's own
    // badge is tried before those of its members.
    for (const Ref<Graphic>& graphic : graphics) {
        if (KMLayer* layer = graphic->layer(); layer && !layer->isVisible())
            continue;
        if (graphic->link() && graphic->linkDrawingBoundsInView(this).contains(point))
            return graphic.get();
        // A group draws its members' badges with its own.
        if (auto* group = graphic->asGroup())
            if (Graphic* member = graphicWithLinkUnderPoint(point, group->graphics()))
                return member;
    }
    return nullptr;
}

Graphic* MorvaneView::graphicWithLinkUnderPoint(QPointF point)
{
    return graphicWithLinkUnderPoint(point, graphics());
}

bool MorvaneView::isActiveFirstResponder() const { return isActiveWindow() && hasFocus(); }

qreal MorvaneView::hitPadding() const
{
    const double scale = pixelsPerPoint();
    // Zoomed in, the padding shrinks in canvas points so that it keeps its size on screen: at 4
    // pixels per point it is a quarter. Zoomed out, it is not enlarged.
    return scale > 1 ? kHitPadding / scale : kHitPadding;
}

// ---- Hit testing ----------------------------------------------------------------------------

Graphic* MorvaneView::hitGraphic(QPointF point, const QList<Ref<Graphic>>& graphics, bool includeLockedLayers) const
{
    // Holds a graphic hit only within the padding, which is returned when nothing further back is
    // hit better. Of several such near hits the last one found stays.
    Graphic* candidate = nullptr;
    for (const Ref<Graphic>& ref : graphics) {
        Graphic* graphic = ref.get();
        KMLayer* layer = graphic->layer();
        if (layer && (!layer->isVisible() || (!includeLockedLayers && layer->isLocked())))
            continue;
        Graphic* hit = graphic->hitGraphic(point, kHitPadding);
        if (!hit)
            continue;
        // A line counts as hit within the padding, since it is too thin to be met exactly.
        if (isLine(hit))
            return hit;
        // Asked again without padding: a point really inside a graphic beats near hits on the
        // graphics in front of it.
        if (Graphic* exact = graphic->hitGraphic(point, 0))
            return exact;
        candidate = hit;
    }
    return candidate;
}

Graphic* MorvaneView::graphicUnderPoint(QPointF point, unsigned options) const
{
    if (!m_graphModel)
        return nullptr;
    const qreal padding = hitPadding();
    // The graphics of master canvases answer only when the view shows a master itself or the
    // caller passes HitMasterLayers.
    const bool showingMaster = m_graphModel->isMasterModel();
    Graphic* candidate = nullptr;
    const QList<Ref<KMLayer>> layers = m_graphModel->combinedLayers();
    for (const Ref<KMLayer>& layer : layers) {
        if (!layer->isVisible() || (layer->isLocked() && !(options & HitLockedLayers)))
            continue;
        KMModel* layerModel = layer->graphicsModel();
        if (layerModel && layerModel->isMasterModel() && !showingMaster && !(options & HitMasterLayers))
            continue;
        const QList<Ref<Graphic>> run = layer->graphics();
        for (const Ref<Graphic>& ref : run) {
            Graphic* graphic = ref.get();
            if (!graphic->isHitByPoint(point, padding))
                continue;
            const bool line = isLine(graphic);
            // Checked after the hit, so a graphic that is passed over here does not hide those
            // behind it.
            if ((!line && (options & HitLinesOnly)) || (graphic->isLocked() && !(options & HitLockedGraphics)))
                continue;
            if (line)
                return graphic;
            if (graphic->isHitByPoint(point, 0)) {
                // A locked graphic, reachable only with HitLockedGraphics, does not take the click
                // from a near hit already found in front of it.
                if (candidate && graphic->isLocked())
                    continue;
                return graphic;
            }
            // Small graphics are easy to hit: within the padding is enough.
            const QRectF frame = convertRectToWidget(graphic->frame());
            if (2 * padding > frame.width() && 2 * padding > frame.height())
                return graphic;
            // Near hit on a larger graphic: remembered while the search goes on for an exact one
            // behind it, and replaced by any later near hit.
            candidate = graphic;
        }
    }
    return candidate;
}

QSet<Graphic*> MorvaneView::graphicsEnclosedByRect(const QRectF& rect) const
{
    QSet<Graphic*> set;
    // kFrameInsideRect asks for graphics whose frame lies inside the rectangle;
    // graphicsIntersectingRect leaves the flag out and so also gets those that are merely touched.
    if (m_graphModel)
        m_graphModel->addGraphicsInRect(rect, KMModel::kIncludeMasterCanvasLayers | KMModel::kFrameInsideRect, set);
    return set;
}

QSet<Graphic*> MorvaneView::graphicsIntersectingRect(const QRectF& rect) const
{
    QSet<Graphic*> set;
    if (m_graphModel)
        m_graphModel->addGraphicsInRect(rect, KMModel::kIncludeMasterCanvasLayers, set);
    return set;
}

QList<Graphic*> MorvaneView::visibleGraphics(const QRectF& rect, bool includeMasters) const
{
    Q_UNUSED(includeMasters);
    QList<Graphic*> result;
    if (!m_graphModel)
        return result;
    const QList<Ref<KMLayer>> layers = m_graphModel->combinedLayers();
    for (const Ref<KMLayer>& layer : layers) {
        if (!layer->isVisible())
            continue;
        KMModel* source = layer->graphicsModel();
        if (!source)
            continue;
        // A clone shows every graphic of its master canvas (KMLayerClone::graphics).
        const bool clone = dynamic_cast<const KMLayerClone*>(layer.get()) != nullptr;
        const auto [start, count] = clone ? std::pair<qsizetype, qsizetype>(0, source->graphicCount()) : layer->graphicRange();
        if (start == NSNotFound)
            continue;
        // The indexes must be in ascending order for the two binary searches that cut out this
        // layer's share. With start 3 and count 4, found indexes 1, 3, 5 and 8 leave 3 and 5.
        const std::vector<qsizetype> found = source->graphicIndexesInRect(rect);
        const auto first = std::lower_bound(found.begin(), found.end(), start);
        const auto last = std::lower_bound(first, found.end(), start + count);
        // The indexes are turned into graphics directly from the found array, without copying the
        // layer's share of it first.
        result.reserve(result.size() + (last - first));
        source->forEachGraphicAt(found.data() + (first - found.begin()), found.data() + (last - found.begin()),
                                 [&result](Graphic* graphic) { result.append(graphic); });
    }
    return result;
}

QList<Graphic*> MorvaneView::filterLockedGraphics(const QList<Graphic*>& graphics)
{
    QList<Graphic*> unlocked;
    unlocked.reserve(graphics.size());
    for (Graphic* graphic : graphics)
        if (!graphic->isLocked())
            unlocked.append(graphic);
    return unlocked;
}

// ---- Highlights and caches ------------------------------------------------------------------

QRectF MorvaneView::selectedDrawingBoundsForGraphics(const QList<Graphic*>& graphics) const
{
    const QRectF bounds = KMModel::drawingBoundsForGraphics(graphics);
    // An empty rectangle is returned as it is: widened by the highlight, it would mark an area
    // where nothing is selected.
    if (bounds.isEmpty())
        return bounds;
    const qreal h = selectionHighlightThickness();
    // The highlight's thickness is in window units and is converted to points, rounded up so that
    // none of it is missed: 3 units at 2 pixels per point are 1.5, giving 2 points on each side.
    const qreal t = std::ceil(h / pixelsPerPoint());
    return bounds.adjusted(-t, -t, t, t);
}

void MorvaneView::drawSelectionHighlightIfNeeded(Graphic* graphic)
{
    // Cells of a table are left out here. drawGraphicWithAdornments draws their highlights after
    // the whole table, so that neighbouring cells do not cover them.
    if (shouldDrawSelectionHighlights() && m_selection && m_selection->graphicIsSelected(graphic)
        && !dynamic_cast<TableGroup*>(graphic->group()))
        drawHighlightThroughCaches(graphic);
}

void MorvaneView::drawGraphicWithAdornments(Graphic* graphic)
{
    KMAbstractDrawingView::drawGraphicWithAdornments(graphic);
    // Asked of every graphic of every frame: only a group can be a table, and a cast across the
    // libraries' type information costs more than drawing a stand-in.
    auto* table = graphic->asGroup() ? dynamic_cast<TableGroup*>(graphic) : nullptr;
    if (!table || !m_selection || !shouldDrawSelectionHighlights() || m_selection->count() == 0)
        return;
    // The cells are listed front first and walked in reverse, so highlights overlap in the same
    // order as the cells.
    const QList<Ref<Graphic>> cells = table->graphics();
    for (auto it = cells.crbegin(); it != cells.crend(); ++it)
        if (m_selection->graphicIsSelected(it->get()))
            drawHighlightThroughCaches(it->get());
}

QList<Graphic*> MorvaneView::graphicsToCacheInRect(const QRectF& rect) const
{
    QList<Graphic*> shown;
    if (m_graphModel) {
        const std::vector<qsizetype> found = m_graphModel->graphicIndexesInRect(rect);
        shown.reserve(qsizetype(found.size()));
        m_graphModel->forEachGraphicAt(found.data(), found.data() + found.size(),
                                       [&shown](Graphic* graphic) { shown.append(graphic); });
        // The index answers front to back, while the caches expect the order of drawing, back to
        // front.
        std::reverse(shown.begin(), shown.end());
    }
    return shown;
}

void MorvaneView::lookUpCachesAheadInRect(const QRectF& rect)
{
    // A result from an earlier call must not survive the early return below, or
    // prepareCachesInRect could take it for a current one.
    m_lookedUpAhead.reset();
    QPainter* p = painter();
    if (!caches() || !p || !KMImageCaches::looksUpAheadAt(pixelsPerPoint()))
        return;
    // The index brings the drawing bounds up to date here, on the main thread: the lookups
    // only read them.
    m_lookedUpAhead = LookedUpAhead{rect, graphicsToCacheInRect(rect)};
    // The device transform the pass will be focused on: the painter's, shifted as the pass
    // shifts it (the same steps, for the same numbers), then put back as it was.
    const QTransform world = p->worldTransform();
    p->translate(calculateAntialiasShift());
    const QTransform toDevice = p->deviceTransform();
    p->setWorldTransform(world);
    KMImageCaches::lookUpAhead(m_lookedUpAhead->graphics, this, toDevice);
}

void MorvaneView::dropCacheLookUpsAhead()
{
    m_lookedUpAhead.reset();
    KMImageCaches::dropLookUpsAhead();
}

void MorvaneView::prepareCachesInRect(const QRectF& rect, bool focused)
{
    // Drawing bounds are brought up to date on the main thread before any cache is rendered
    // (the canvas's index reads them). Nothing has changed since a lookup begun ahead for rect
    // in this pass.
    const bool ahead = m_lookedUpAhead && m_lookedUpAhead->rect == rect;
    const QList<Graphic*> shown = ahead ? std::move(m_lookedUpAhead->graphics) : graphicsToCacheInRect(rect);
    m_lookedUpAhead.reset();
    if (!caches() || shown.isEmpty())
        return;
    lockFocusForCaching(focused);
    // Taken while the focus is locked for this pass, so that renderLaterBitmapsStep can lock it
    // again in the same state.
    const CachingContext context = cachingContext();
    const bool complete = KMImageCaches::prepareCaches(shown, this);
    unlockFocusForCaching(focused);
    if (complete)
        return;
    ++m_laterBitmapPasses;
    // The graphics left without a bitmap were drawn as stand-ins. Their bitmaps are rendered
    // under this pass's context, so that they are the ones the pass would have rendered.
    const bool queued = m_laterBitmaps.has_value();
    // Work already waiting is extended only when both the scale and the device transform match.
    // Otherwise it is replaced, because its bitmaps would not fit the present view.
    const bool sameScale = queued && m_laterBitmaps->pixelsPerPoint == pixelsPerPoint()
        && m_laterBitmaps->context.toDevice == context.toDevice;
    if (sameScale) {
        m_laterBitmaps->rect = m_laterBitmaps->rect.united(rect);
        return;
    }
    m_laterBitmaps = LaterBitmaps{rect, context, pixelsPerPoint(), monotonicMilliseconds()};
    // At most one chain of timer steps runs. If work was already waiting, its pending step picks
    // up the new values.
    if (!queued)
        QTimer::singleShot(0, this, [this] { renderLaterBitmapsStep(); });
}

void MorvaneView::renderLaterBitmapsStep()
{
    // The work may have been dropped between the timer's start and this call.
    if (!m_laterBitmaps)
        return;
    // A pass at another scale has left its own work; this one's would not be drawn.
    if (!caches() || m_laterBitmaps->pixelsPerPoint != pixelsPerPoint()) {
        // Ends the chain, as no new timer is started. The next incomplete pass finds nothing
        // queued and starts another.
        m_laterBitmaps.reset();
        return;
    }
    const QList<Graphic*> shown = graphicsToCacheInRect(m_laterBitmaps->rect);
    lockFocusForCaching(m_laterBitmaps->context);
    const bool complete = KMImageCaches::renderLaterBitmaps(shown, this);
    unlockFocusForCaching(false);
    const qint64 now = monotonicMilliseconds();
    // Redraws at the end, or once 250 ms have gone by since the last time. With a start at 1000,
    // steps ending at 1100 and 1200 show nothing, one ending at 1260 does, and counting goes on
    // from 1260.
    if (complete || now - m_laterBitmaps->startedAt >= kLaterBitmapsProgressInterval) {
        setNeedsDisplayInRect(m_laterBitmaps->rect);
        m_laterBitmaps->startedAt = now;
    }
    if (complete) {
        // Cleared only after its rectangle has been marked above.
        m_laterBitmaps.reset();
        return;
    }
    // Events waiting meanwhile come first: input is never held for more than one step.
    QTimer::singleShot(0, this, [this] { renderLaterBitmapsStep(); });
}

// ---- Rubber band ----------------------------------------------------------------------------

void MorvaneView::setRubberbandRect(const QRectF& rubberband, const QRectF& highlight)
{
    // The outset is fixed in window units, so it shrinks in points as the view zooms in: 2 units
    // are half a point at 4 pixels per point.
    const qreal outset = kRubberbandOutset / pixelsPerPoint();
    const auto mark = [&](const QRectF& r) { setNeedsDisplayInRect(r.adjusted(-outset, -outset, outset, outset)); };
    // The old rectangles are marked before they are overwritten and the new ones after, so the
    // band is erased where it was and drawn where it is now. The outset gives even a band without
    // width or height an area to mark.
    if (!isZeroRect(m_rubberbandRect))
        mark(m_rubberbandRect);
    if (!m_secondaryRubberbandRect.isEmpty())
        mark(m_secondaryRubberbandRect);
    m_rubberbandRect = rubberband;
    m_secondaryRubberbandRect = highlight;
    if (!isZeroRect(m_rubberbandRect))
        mark(m_rubberbandRect);
    if (!m_secondaryRubberbandRect.isEmpty())
        mark(m_secondaryRubberbandRect);
}

bool MorvaneView::drawRubberBand()
{
    // The painter exists only while paintEvent runs; outside it there is nothing to draw into. The
    // answer tells the caller whether a band was drawn.
    if (isZeroRect(m_rubberbandRect) || !m_painter)
        return false;
    QPainter& p = *m_painter;
    p.save();
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(kRubberbandHighlightAlpha);
    p.fillRect(m_secondaryRubberbandRect, fill);
    QPen pen(palette().color(QPalette::Dark), std::min(1.0, knobScale()));
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(m_rubberbandRect);
    p.restore();
    return true;
}

// ---- Geometry -------------------------------------------------------------------------------

QRectF MorvaneView::bounds() const { return QRectF(m_boundsOrigin, QSizeF(documentPixelSize()) / m_boundsScale); }

void MorvaneView::setBoundsOrigin(QPointF origin)
{
    // An unchanged origin must not cost a full redraw; setBoundsScale does the same for the scale.
    if (origin == m_boundsOrigin)
        return;
    m_boundsOrigin = origin;
    setNeedsDisplayAtNewGeometry();
}

void MorvaneView::setBoundsScale(double scale)
{
    // The scale is a divisor in the conversions, so zero, negative and infinite values are
    // refused. Written as !(scale > 0), the test also catches NaN, for which every comparison is
    // false.
    if (!(scale > 0) || !std::isfinite(scale) || scale == m_boundsScale)
        return;
    m_boundsScale = scale;
    setNeedsDisplayAtNewGeometry();
}

void MorvaneView::setFrameSize(QSizeF size)
{
    // Rounded down to whole pixels but never below one: 300.7 by 0.2 becomes 300 by 1.
    const QSize pixels(std::max(1, int(std::floor(size.width()))), std::max(1, int(std::floor(size.height()))));
    // Once a document geometry has been set, the size belongs to the document and the widget
    // itself keeps its own.
    if (m_documentSize)
        setDocumentGeometry(pixels, m_documentScroll);
    else
        resize(pixels);
}

QSize MorvaneView::documentPixelSize() const { return m_documentSize.value_or(size()); }

void MorvaneView::setDocumentGeometry(QSize size, QPoint scrolled)
{
    // Going from a scroll of 100 to 130 moves what is drawn 30 pixels to the left, hence the
    // negated values passed to scroll. A move by the widget's full width or height leaves no pixel
    // to reuse, so everything is redrawn.
    const QPoint moved = scrolled - m_documentScroll;
    m_documentSize = size;
    m_documentScroll = scrolled;
    if (moved.isNull())
        return;
    // The pixels already drawn move along (children too); only what comes into view is drawn.
    if (std::abs(moved.x()) < width() && std::abs(moved.y()) < height())
        scroll(-moved.x(), -moved.y());
    else
        setNeedsDisplayAtNewGeometry();
}

QTransform MorvaneView::viewToWindowTransform() const
{
    // Must agree with convertToWidget, or clicks would miss what is drawn. With scale 2, origin 10
    // and scroll 30, the view's 50 goes to 100 - 20 - 30 = 50, and convertToWidget gives (50 - 10)
    // * 2 - 30 = 50.
    return QTransform(m_boundsScale, 0, 0, m_boundsScale, -m_boundsOrigin.x() * m_boundsScale - m_documentScroll.x(),
                      -m_boundsOrigin.y() * m_boundsScale - m_documentScroll.y());
}

QPointF MorvaneView::convertFromWidget(QPointF widgetPoint) const
{
    // The exact inverse of convertToWidget: the scroll is added before dividing by the scale, and
    // the origin after it.
    return (widgetPoint + QPointF(m_documentScroll)) / m_boundsScale + m_boundsOrigin;
}

QPointF MorvaneView::convertToWidget(QPointF viewPoint) const
{
    return (viewPoint - m_boundsOrigin) * m_boundsScale - QPointF(m_documentScroll);
}

QRectF MorvaneView::convertRectToWidget(const QRectF& rect) const
{
    return QRectF(convertToWidget(rect.topLeft()), rect.size() * m_boundsScale);
}

QRectF MorvaneView::convertRectFromWidget(const QRectF& rect) const
{
    return QRectF(convertFromWidget(rect.topLeft()), rect.size() / m_boundsScale);
}

QScrollArea* MorvaneView::enclosingScrollView() const
{
    // QScrollArea puts its widget inside a viewport, so the scroll area is the grandparent. The
    // answer is null when the view stands elsewhere.
    QWidget* viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
}

QRectF MorvaneView::visibleRect() const
{
    // Fixed by paintEvent for the length of a paint, so every question asked while drawing gets
    // the same answer.
    if (m_paintingVisibleRect)
        return *m_paintingVisibleRect;
    QRect visible = rect();
    if (QWidget* parent = parentWidget())
        visible &= QRect(mapFromParent(QPoint(0, 0)), parent->size());
    return visible.isEmpty() ? QRectF() : convertRectFromWidget(QRectF(visible));
}

void MorvaneView::scrollRectToVisible(const QRectF& rect)
{
    QScrollArea* scroll = enclosingScrollView();
    if (!scroll)
        return;
    const QRectF target = convertRectToWidget(rect);
    const QRectF visible = convertRectToWidget(visibleRect());
    const auto scrollAxis = [](QScrollBar* bar, qreal lo, qreal hi, qreal visLo, qreal visHi) {
        // Scrolls by the least that is needed: with 0 to 500 visible, a target from 480 to 520
        // moves the bar by 20. A target longer than the visible part is lined up at its start
        // instead.
        qreal delta = 0;
        if (hi - lo > visHi - visLo || lo < visLo)
            delta = lo - visLo;
        else if (hi > visHi)
            delta = hi - visHi;
        if (delta != 0)
            bar->setValue(bar->value() + int(std::lround(delta)));
    };
    scrollAxis(scroll->horizontalScrollBar(), target.left(), target.right(), visible.left(), visible.right());
    scrollAxis(scroll->verticalScrollBar(), target.top(), target.bottom(), visible.top(), visible.bottom());
}

void MorvaneView::setNeedsDisplayInRect(const QRectF& rect)
{
    // Also lets endCoalescingRedisplay pass on an empty union when nothing was marked meanwhile.
    if (rect.isEmpty())
        return;
    if (m_coalescingRedisplay > 0) {
        // While redisplay is being gathered, the kept frames stay too; both happen at once when
        // the outermost level ends.
        m_coalescedRedisplay = m_coalescedRedisplay.united(rect);
        return;
    }
    dropKeptFrames();
    // Rounded outwards, so that pixels only partly covered by the rectangle are repainted as well.
    update(convertRectToWidget(rect).toAlignedRect());
}

void MorvaneView::endCoalescingRedisplay()
{
    // Levels nest, and only the one that brings the count to zero goes on. A call without a
    // matching begin is ignored, so the count cannot fall below zero.
    if (m_coalescingRedisplay == 0 || --m_coalescingRedisplay > 0)
        return;
    // The gathered area is emptied as it is handed over, so the next round starts from nothing.
    // The count is already zero, so the call really updates.
    setNeedsDisplayInRect(std::exchange(m_coalescedRedisplay, QRectF()));
}

void MorvaneView::setNeedsDisplay()
{
    dropKeptFrames();
    update();
}

void MorvaneView::dropKeptFrames()
{
    ++m_keptFramesGeneration;
    m_keptFrames.clear();
}

void MorvaneView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(viewToWindowTransform());
    const QRectF dirty = convertRectFromWidget(QRectF(event->rect()));
    // Set after the transform, because the clip is given in view coordinates like everything drawn
    // later.
    painter.setClipRect(dirty);
    m_painter = &painter;
    // Computed before it is stored: visibleRect returns the stored value as soon as there is one.
    // It has to be reset after drawing, or later scrolling would go unseen.
    m_paintingVisibleRect = visibleRect();
    drawRect(dirty);
    m_paintingVisibleRect.reset();
    // The painter lives on this function's stack, so the pointer must not remain set after it
    // returns.
    m_painter = nullptr;
}

// ---- Rubber band ----------------------------------------------------------------------------

bool MorvaneView::rubberbandSelectWithEvent(const Event& event)
{
    KMSelection* sel = m_selection.get();
    EventSource* events = eventSource();
    if (!sel)
        return false;
    // From here on the function must reach endSelectionChange at its end, so the loop is left by
    // break and never by return.
    sel->beginSelectionChange();
    const QList<Graphic*> startList = sel->selectedGraphics();
    // The selection at the press is kept for the whole drag, because toggling is always worked out
    // against it and not against the previous step.
    const QSet<Graphic*> start(startList.begin(), startList.end());
    QSet<Graphic*> current = start;
    // Read once from the press, so letting go of Shift or Command during the drag changes nothing.
    // Option, in contrast, is read from each event.
    const bool toggle = event.has(ModifierFlag::Shift) || event.has(ModifierFlag::Command);
    setRubberbandRect(QRectF(), QRectF());
    const QPointF anchor = canvasPoint(event);
    bool dragged = false;
    std::optional<Event> next = event;
    while (next && next->type != EventType::LeftMouseUp) {
        QPointF point = canvasPoint(*next);
        // A key change is no mouse event, so the pointer's position is asked for. Pressing Option
        // thus switches the way of selecting at once, without a move.
        if (next->type == EventType::FlagsChanged)
            point = TrackingLoop::currentMouseLocation(this);
        // The smaller coordinate becomes the corner, so the band is well formed in whichever
        // direction the drag goes from the anchor.
        const QRectF band(QPointF(std::min(anchor.x(), point.x()), std::min(anchor.y(), point.y())),
                          QSizeF(std::abs(point.x() - anchor.x()), std::abs(point.y() - anchor.y())));
        setRubberbandRect(band, QRectF());
        QSet<Graphic*> candidates;
        if (next->has(ModifierFlag::Option)) {
            candidates = graphicsEnclosedByRect(band);
        } else if (band.width() == 0 && band.height() == 0) {
            // Without any extent the band is still a point, as at the press itself, so ordinary
            // hit testing with its padding decides.
            if (Graphic* under = graphicUnderPoint(band.topLeft()))
                candidates.insert(under);
        } else {
            // A straight horizontal or vertical drag gives a band without height or width, which
            // is made just thick enough to cross graphics.
            QRectF touched = band;
            touched.setWidth(std::max(touched.width(), kLeastBandSide));
            touched.setHeight(std::max(touched.height(), kLeastBandSide));
            candidates = graphicsIntersectingRect(touched);
        }
        // Graphics touched by the band change their state and the rest keep theirs: starting with
        // A and B selected, a band over B and C leaves A and C.
        if (toggle) {
            QSet<Graphic*> flipped = candidates;
            flipped.subtract(start);
            QSet<Graphic*> kept = start;
            kept.subtract(candidates);
            candidates = flipped.unite(kept);
        }
        // Most moves change nothing, so the selection and the highlights are touched only when the
        // set differs.
        if (candidates != current) {
            // Marked once before and once after the change, so that highlights that disappear are
            // erased and new ones drawn.
            setNeedsDisplayInRect(selectedDrawingBoundsForGraphics(sel->selectedGraphics()));
            QList<Graphic*> added;
            QList<Graphic*> removed;
            for (Graphic* graphic : candidates)
                if (!current.contains(graphic))
                    added.append(graphic);
            for (Graphic* graphic : current)
                if (!candidates.contains(graphic))
                    removed.append(graphic);
            sel->selectGraphics(added);
            sel->deselectGraphics(removed);
            setNeedsDisplayInRect(selectedDrawingBoundsForGraphics(sel->selectedGraphics()));
            current = candidates;
        }
        // A square reaching the margin on each side of the pointer is kept in view, so the canvas
        // scrolls before the pointer gets to the edge.
        scrollRectToVisible(QRectF(point, QSizeF()).adjusted(-kBandAutoscrollMargin, -kBandAutoscrollMargin,
                                                             kBandAutoscrollMargin, kBandAutoscrollMargin));
        // Without an event source only the starting event is handled.
        if (!events)
            break;
        next = events->nextEventMatchingMask(EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged
                                             | EventMasks::FlagsChanged);
        // Key changes do not count as dragging, so the result tells the caller whether the mouse
        // was really moved with the button down.
        if (next && next->type == EventType::LeftMouseDragged)
            dragged = true;
    }
    // Takes the band off the screen; the selection it made stays.
    setRubberbandRect(QRectF(), QRectF());
    sel->endSelectionChange();
    return dragged;
}
