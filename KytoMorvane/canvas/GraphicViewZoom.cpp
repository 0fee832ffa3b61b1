// What the canvas view redraws when graphics change, how it scales the canvas, and how it fits
// itself into its scroll view around the canvas.
#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMPointArray.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/LineStyleElement.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"

#include "AppKit/BezierPath.h"
#include "Foundation/NotificationCenter.h"

#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Knob points of a single selected shape redraw this far around them.
constexpr qreal kKnobInvalidationHalf = 6; // device pixels
// Bézier control points of a single selected line redraw this far around them.
constexpr qreal kControlPointOutset = 6; // points
constexpr qint32 kBezierLineType = 3;

} // namespace

// ---- Invalidation ---------------------------------------------------------------------------

QRectF GraphicView::rawInvalidationRectForGraphic(Graphic* graphic)
{
    QRectF area = MorvaneView::rawInvalidationRectForGraphic(graphic);
    const KMSelection* sel = selection();
    const bool soleSelected = sel && sel->isSoleSelectedGraphic(graphic);
    const bool creating = graphic == m_creatingGraphic.get();
    if (!soleSelected && !creating)
        return area;
    if (auto* shaped = dynamic_cast<ShapedGraphic*>(graphic)) {
        Shape* shape = shaped->shape();
        const Ref<KMPointArray> knobs = shape ? shape->knobs() : Ref<KMPointArray>();
        if (knobs && knobs->count() > 0) {
            const QTransform toWindow = viewToWindowTransform();
            QRectF window = toWindow.mapRect(area);
            for (const QPointF& point : knobs->points()) {
                const QPointF p = toWindow.map(point);
                window = window.united(QRectF(std::floor(p.x() - kKnobInvalidationHalf),
                                              std::floor(p.y() - kKnobInvalidationHalf),
                                              2 * kKnobInvalidationHalf, 2 * kKnobInvalidationHalf));
            }
            area = toWindow.inverted().mapRect(window);
        }
    }
    if (auto* line = dynamic_cast<LineGraphic*>(graphic)) {
        if (line->lineType() == kBezierLineType)
            if (const BezierPath* path = line->bezierPath())
                area = area.united(path->controlPointBounds().adjusted(-kControlPointOutset, -kControlPointOutset,
                                                                        kControlPointOutset, kControlPointOutset));
    }
    return area;
}

bool GraphicView::hasLeftCanvas(const Graphic* graphic) const
{
    // Off every layer, or on another canvas than this one and the master canvases it shows. A
    // change batch may announce a move only once the graphic already lies on its new canvas.
    KMModel* on = graphic->model();
    KMModel* shown = graphModel();
    return !on || (shown && on != shown && !shown->masterModels().contains(on));
}

void GraphicView::invalidateGraphic(Graphic* graphic)
{
    if (!graphic)
        return;
    const bool virtualOne = graphic == m_virtualGroup.get() || graphic == m_temporaryActionGroup.get();
    KMSelection* sel = selection();
    if (!virtualOne && hasLeftCanvas(graphic)) {
        // The graphic left the canvas (deleted, cut or moved away): it leaves the selection even
        // while the undo history keeps it alive.
        if (sel && sel->graphicIsSelected(graphic))
            deselectDepartedGraphics({graphic});
        const bool wasOpen = std::any_of(m_openGroups.cbegin(), m_openGroups.cend(),
                                         [graphic](const KFWeakRef<Group>& g) { return g.get() == graphic; });
        if (wasOpen) {
            QList<KFWeakRef<Group>> kept;
            for (const KFWeakRef<Group>& g : m_openGroups)
                if (g && g->layer())
                    kept.append(g);
            m_openGroups = kept;
            m_innermostOpenGroup.reset();
            for (const KFWeakRef<Group>& candidate : kept) {
                const bool containsAnother = std::any_of(kept.cbegin(), kept.cend(), [&](const KFWeakRef<Group>& other) {
                    for (Graphic* up = other->group(); up; up = up->group())
                        if (up == candidate.get())
                            return true;
                    return false;
                });
                if (!containsAnother)
                    m_innermostOpenGroup = candidate.get();
            }
            setNeedsDisplay();
        }
    }
    if (m_replayingUndo) {
        noteReplayTouching(virtualOne || (sel && sel->graphicIsSelected(graphic)));
    } else if (sel && !sel->doingSelectionChange()) {
        const bool partOfMultiple = sel->graphicIsSelected(graphic) && sel->hasMultipleGraphics();
        if (partOfMultiple || virtualOne) {
            KMModel* model = graphModel();
            if (!model || !model->isAccumlatingGraphicChanges()) {
                m_haveAlreadyInvalidatedVirtualGroup = false;
                invalidateVirtualGroup();
            } else if (!m_haveAlreadyInvalidatedVirtualGroup) {
                invalidateVirtualGroup();
                m_haveAlreadyInvalidatedVirtualGroup = true;
                return;
            }
        }
    }
    MorvaneView::invalidateGraphic(graphic);
}

void GraphicView::invalidateGraphics(const QList<Graphic*>& graphics)
{
    if (graphics.isEmpty())
        return;
    KMSelection* sel = selection();
    QList<Graphic*> departed;
    for (Graphic* graphic : graphics) {
        const bool virtualOne = graphic == m_virtualGroup.get() || graphic == m_temporaryActionGroup.get();
        if (!virtualOne && sel && sel->graphicIsSelected(graphic) && hasLeftCanvas(graphic))
            departed.append(graphic);
    }
    deselectDepartedGraphics(departed);
    const auto touchesSelection = [&] {
        return std::any_of(graphics.cbegin(), graphics.cend(), [&](Graphic* g) {
            return sel->graphicIsSelected(g) || g == m_virtualGroup.get() || g == m_temporaryActionGroup.get();
        });
    };
    if (m_replayingUndo) {
        noteReplayTouching(sel && touchesSelection());
    } else if (sel && !sel->doingSelectionChange()) {
        if (touchesSelection()) {
            KMModel* model = graphics.first()->model();
            if (!model || !model->isAccumlatingGraphicChanges())
                m_haveAlreadyInvalidatedVirtualGroup = false;
            if (!m_haveAlreadyInvalidatedVirtualGroup) {
                invalidateVirtualGroup();
                m_haveAlreadyInvalidatedVirtualGroup = true;
            }
        }
    }
    MorvaneView::invalidateGraphics(graphics);
}

void GraphicView::noteReplayTouching(bool touchesSelection)
{
    // The frame where it stood before the step, once; where it ends is redisplayed at the end.
    if (!touchesSelection || m_replayTouchedSelection)
        return;
    m_replayTouchedSelection = true;
    m_haveAlreadyInvalidatedVirtualGroup = false;
    invalidateVirtualGroup();
}

void GraphicView::invalidateVirtualGroup()
{
    const QList<Graphic*> graphics = groupableSelectedGraphics();
    if (graphics.isEmpty())
        return;
    fitVirtualGroup(graphics);
    setNeedsDisplayInWholePixelsAround(KMModel::drawingBoundsForGraphics(graphics).united(m_virtualGroup->frame()));
}

void GraphicView::invalidateSelectionShown(const QList<Graphic*>& selected)
{
    // The highlights' area holds the groupable graphics' drawing bounds (they are selected too),
    // and so the frame round them while it stands square to the canvas: their frames lie inside
    // their drawing bounds. Only a turned frame, one round graphics of hidden layers (whose
    // bounds the highlights' area leaves out) or one following a tracked group is fitted here;
    // otherwise the frame is fitted when it is next drawn, and Select All on thousands of
    // graphics builds no groupable list in the event.
    const QRectF highlights = selectedDrawingBoundsForGraphics(selected);
    if (selected.isEmpty())
        return;
    const bool frameMayReachOut = m_temporaryActionGroup || std::any_of(selected.cbegin(), selected.cend(), [](Graphic* g) {
        const KMLayer* layer = g->layer();
        return g->rotation() != 0 || (layer && !layer->isVisible());
    });
    if (!frameMayReachOut) {
        setNeedsDisplayInWholePixelsAround(highlights);
        return;
    }
    const QList<Graphic*> graphics = groupableSelectedGraphics();
    if (graphics.isEmpty()) {
        setNeedsDisplayInRect(highlights);
        return;
    }
    fitVirtualGroup(graphics);
    setNeedsDisplayInWholePixelsAround(highlights.united(m_virtualGroup->frame()));
}

void GraphicView::fitVirtualGroup(const QList<Graphic*>& graphics)
{
    if (Group* action = m_temporaryActionGroup.get())
        m_virtualGroup->setRotation(action->rotation());
    if (m_disableVirtualGroup)
        return;
    m_virtualGroup->reallySetBounds(m_virtualGroup->computeBoundsWithMembers(graphics));
}

void GraphicView::setNeedsDisplayInWholePixelsAround(const QRectF& area)
{
    // Handles reach beyond the graphics by a few window pixels.
    const QTransform toWindow = viewToWindowTransform();
    const QRectF w = toWindow.mapRect(area).adjusted(-kInvalidationOutset, -kInvalidationOutset,
                                                    kInvalidationOutset, kInvalidationOutset);
    const QRectF integral(std::floor(w.x()), std::floor(w.y()), std::floor(w.width() + 1), std::floor(w.height() + 1));
    setNeedsDisplayInRect(toWindow.inverted().mapRect(integral));
}

void GraphicView::invalidateVirtualGroups()
{
    KMModel* model = graphModel();
    const auto* document = model ? dynamic_cast<KMAbstractDocument*>(model->document()) : nullptr;
    bool reachedThis = false;
    if (document)
        for (KMAbstractWindowController* controller : document->windowControllers())
            if (auto* window = dynamic_cast<MorvaneWindowController*>(controller))
                if (GraphicView* view = window->graphicView()) {
                    view->invalidateVirtualGroup();
                    reachedThis = reachedThis || view == this;
                }
    // A view outside a window, or in one not on screen, still redraws its own frame.
    if (!reachedThis)
        invalidateVirtualGroup();
}

// ---- Zoom -----------------------------------------------------------------------------------

void GraphicView::setZoom(double zoom)
{
    const double clamped = std::clamp(zoom, KMMinZoom, KMMaxZoom);
    const float scale = graphModel() ? graphModel()->scale() : 1.0f;
    setPixelsPerPoint(clamped * (scale > 0 ? scale : 1.0f));
    if (m_controller)
        m_controller->zoomChanged(graphModel());
}

void GraphicView::setPixelsPerPoint(double pixelsPerPoint)
{
    if (pixelsPerPoint == m_zoomLevel || !(pixelsPerPoint > 0) || !std::isfinite(pixelsPerPoint))
        return;
    const double old = m_zoomLevel;
    m_zoomLevel = pixelsPerPoint;
    endEditing();
    const QRectF before = visibleRect();
    QRectF target;
    const QList<Graphic*> selected = selectedGraphics();
    for (Graphic* graphic : selected)
        target = target.united(before.intersected(graphic->frame()));
    if (target.isNull() && !selected.isEmpty())
        target = KMModel::frameForGraphics(selected);

    setBoundsScale(pixelsPerPoint);
    checkCanvasSize();
    setNeedsDisplayAtNewGeometry();

    const QRectF after = visibleRect();
    QRectF centred(QPointF(), after.size());
    centred.moveCenter(before.center());
    if (pixelsPerPoint > old && !target.isEmpty() && !centred.contains(target))
        centred = target;
    scrollRectToVisible(centred);
    NotificationCenter::defaultCenter().post(GraphicViewVisibleRectDidChangeNotification, this);
}

double GraphicView::zoomLevelToFit()
{
    QWidget* clip = parentWidget();
    const QSizeF available = clip ? QSizeF(clip->size()) : QSizeF(size());
    const QRectF all = canvasArea().united(drawingBounds());
    if (all.width() <= 0 || all.height() <= 0)
        return 1.0;
    const float scale = graphModel() ? graphModel()->scale() : 1.0f;
    return std::min(available.width() / all.width(), available.height() / all.height()) / (scale > 0 ? scale : 1.0f);
}

void GraphicView::withDrawingBoundsHeld(const std::function<void()>& work)
{
    if (m_heldDrawingBounds || editingGraphic()) {
        work();
        return;
    }
    m_heldDrawingBounds = drawingBounds();
    const auto release = qScopeGuard([this] { m_heldDrawingBounds.reset(); });
    work();
}

void GraphicView::zoomToFit()
{
    withDrawingBoundsHeld([this] {
        const double before = m_zoomLevel;
        setZoom(zoomLevelToFit());
        // A zoom that did not change sized nothing: the canvas is sized here, under the same hold.
        if (m_zoomLevel == before)
            checkCanvasSize();
    });
}

void GraphicView::zoomToSelection()
{
    const QList<Graphic*> selected = selectedGraphics();
    if (selected.isEmpty())
        return;
    const QRectF b = KMModel::drawingBoundsForGraphics(selected);
    const QSizeF visible = visibleRect().size() * pixelsPerPoint();
    if (b.width() <= 0 || b.height() <= 0 || visible.isEmpty())
        return;
    // The fit is in device pixels per point; the zoom shown to the user is over the canvas's
    // scale, and stays within the zoom limits.
    const float scale = graphModel() ? graphModel()->scale() : 1.0f;
    const double fit = std::min(visible.width() / b.width(), visible.height() / b.height()) / (scale > 0 ? scale : 1.0f);
    const double zoom = std::clamp(fit, KMMinZoom, KMMaxZoom);
    if (auto* scroll = dynamic_cast<ZoomScrollView*>(enclosingScrollView()))
        scroll->setZoom(zoom);
    else
        setZoom(zoom);
    // The selection in the middle of what shows.
    QRectF centred(QPointF(), visibleRect().size());
    centred.moveCenter(b.center());
    scrollRectToVisible(centred);
}

// ---- Canvas size ----------------------------------------------------------------------------

void GraphicView::setCanvasSize(QSizeF size)
{
    m_canvasSize = QSizeF(std::ceil(size.width()), std::ceil(size.height()));
    checkCanvasSize();
    setNeedsDisplay();
}

QRectF GraphicView::drawingBounds()
{
    if (m_heldDrawingBounds)
        return *m_heldDrawingBounds;
    QRectF bounds = canvasArea();
    KMModel* model = graphModel();
    if (!model)
        return bounds;
    // Read in place: a list of the graphics would count a reference up and down on each of them.
    // Each graphic is brought up to date and measured in one visit.
    QRectF frames;
    bool any = false;
    model->forEachGraphicShown([&](Graphic* graphic) {
        graphic->updateDisplayContentsForModel(model);
        frames = frames.united(graphic->frame());
        any = true;
    });
    if (any)
        bounds = bounds.united(KMModel::wholePointFrame(frames));
    const QPointF origin = model->canvasOrigin();
    if (!bounds.contains(origin))
        bounds = bounds.united(QRectF(origin, QSizeF(1, 1)));
    return bounds;
}

void GraphicView::checkCanvasSize()
{
    const QRectF visibleBefore = visibleRect();
    KMModel* model = graphModel();
    const QSizeF oldCanvasSize = model ? model->canvasSize() : QSizeF();
    if (model && model->autoAdjustCanvasSize())
        model->autoAdjustPageCount();

    auto* scroll = dynamic_cast<ZoomScrollView*>(enclosingScrollView());
    const bool fit = scroll && scroll->fitInWindow();
    QRectF d = drawingBounds();
    if (fit)
        d = d.united(canvasArea());
    const double s = pixelsPerPoint();

    if (scroll) {
        const int sw = scroll->scrollerWidth();
        QSizeF content = scroll->viewport()->size();
        if (scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            content.rwidth() += sw;
        if (scroll->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            content.rheight() += sw;
        const qreal dw = d.width() * s;
        const qreal dh = d.height() * s;
        const qreal cw = content.width();
        const qreal ch = content.height();
        bool vertical = false;
        bool horizontal = false;
        if (!fit) {
            vertical = dh > ch || (dw > cw && dh > ch - sw);
            horizontal = dw > cw || (dh > ch && dw > cw - sw);
        }
        const auto policy = [](bool on) { return on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff; };
        if (scroll->verticalScrollBarPolicy() != policy(vertical))
            scroll->setVerticalScrollBarPolicy(policy(vertical));
        if (scroll->horizontalScrollBarPolicy() != policy(horizontal))
            scroll->setHorizontalScrollBarPolicy(policy(horizontal));
        // A canvas smaller than the window is centred in it.
        const QSizeF viewUnits = QSizeF(scroll->viewport()->size()) / s;
        if (viewUnits.width() > d.width()) {
            d.setX(d.x() - std::floor((viewUnits.width() - d.width()) * 0.5));
            d.setWidth(viewUnits.width());
        }
        if (viewUnits.height() > d.height()) {
            d.setY(d.y() - std::floor((viewUnits.height() - d.height()) * 0.5));
            d.setHeight(viewUnits.height());
        }
    }
    const QSizeF frame(std::floor(d.width() * s), std::floor(d.height() * s));
    if (scroll) {
        // Scroller positions are whole numbers: a document past them (a canvas of millions of
        // points at a high zoom) is scrolled as far as they reach.
        constexpr double kMostPixels = double(1 << 30);
        const auto pixels = [&](qreal extent) { return std::max(1, int(std::min(extent, kMostPixels))); };
        scroll->setDocumentSize(QSize(pixels(frame.width()), pixels(frame.height())));
    } else if (std::fabs(frame.width() - documentPixelSize().width()) > 0.5 || std::fabs(frame.height() - documentPixelSize().height()) > 0.5) {
        setFrameSize(frame);
    }
    const QPointF originNow = bounds().topLeft() * s;
    const QPointF wanted = d.topLeft() * s;
    if (std::fabs(originNow.x() - wanted.x()) > 0.1 || std::fabs(originNow.y() - wanted.y()) > 0.1) {
        setBoundsOrigin(d.topLeft());
        setNeedsDisplayAtNewGeometry();
    }
    updateRulers();
    if (!model || model->canvasSize() == oldCanvasSize)
        scrollRectToVisible(visibleBefore);
    else if (!selectedGraphics().isEmpty())
        scrollRectToVisible(KMModel::drawingBoundsForGraphics(selectedGraphics()));
}
