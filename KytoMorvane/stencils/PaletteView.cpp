/*
 * Shows one stencil canvas and turns pointer input on it into selection, drags, link following,
 * style pick-up or a context menu. A press arrives from Qt, is converted into the program's own
 * event, and mouseDown picks one of these outcomes. Hovering keeps a weak reference to the link
 * graphic under the pointer, which the drawing code reads to add highlight and badge, and a flag
 * that pairs each cursor push with one pop. The parent widget may act as a filter, asked afresh by
 * hit testing and by drawing, so what is drawn faintly is also what cannot be hit.
 */
#include "stencils/PaletteView.h"

#include "drawing/KMHighlightCache.h"
#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMResourceItem.h"
#include "stencils/KMStencilManager.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "tools/KMModeController.h"
#include "tools/KMStampTool.h"
#include "tools/KMStyleTool.h"
#include "tools/KMToolPalette.h"
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMStencilReference.h"
#include "graphics/Graphic.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMSelection.h"
#include "graphics/Link.h"
#include "graphics/SolidGraphic.h"
#include "lines/LineGraphic.h"

#include "AppKit/Cursor.h"
#include "AppKit/QtEventSource.h"
#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFCollectionAdditions.h"

#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

const QString StencilSelectionDidChangeNotification = QStringLiteral("MorvaneStencilSelectionDidChange");

namespace {

// The tool of the document window the user works in when it is one that picks things up from
// stencils (the style brush, the rubber stamp); null otherwise.
KMTool* stencilPickUpTool()
{
    // The click may have made the browser the active window: the document window in front then.
    KMDocumentController& documents = KMDocumentController::sharedDocumentController();
    KMAbstractDocument* document = documents.currentDocument();
    if (!document)
        document = documents.topmostDocument();
    if (!document || document->windowControllers().isEmpty())
        return nullptr;
    // Only the document's first window controller is considered; when it is of another type the
    // cast gives null, and the lines below carry that null through to the answer.
    auto* controller = dynamic_cast<MorvaneWindowController*>(document->windowControllers().first());
    KMModeController* modes = controller ? KMToolPalette::servingModeController(controller->modeController()) : nullptr;
    KMTool* tool = modes ? modes->currentTool() : nullptr;
    // The condition groups as (style tool or stamp tool) ? tool : null, so a caller that gets a
    // tool which is not a KMStyleTool may treat it as a KMStampTool without a further check.
    return dynamic_cast<KMStyleTool*>(tool) || dynamic_cast<KMStampTool*>(tool) ? tool : nullptr;
}

PaletteView::StencilCommands& stencilCommands()
{
    // Built on the first call, so commands can be installed before a view exists and are shared by
    // all views.
    static PaletteView::StencilCommands commands;
    return commands;
}

// The selection highlight of a stencil graphic: a soft green, whatever the focus.
const QColor kSelectionHighlightColor = QColor::fromRgbF(105 / 255.0f, 196 / 255.0f, 130 / 255.0f, 0.6f);

// Actions that reach outside the stencil: addresses, files and scripts.
bool leavesStencil(const Link* link)
{
    switch (link->linkType()) {
    case Link::URL:
    case Link::CompiledScript:
    case Link::ScriptSource:
    case Link::FileReferenceType:
        return true;
    default:
        return false;
    }
}

// Both kinds counted here are also counted by leavesStencil; actionNeedsLeave uses this test to
// take them out again.
bool isScript(const Link* link)
{
    return link->linkType() == Link::CompiledScript || link->linkType() == Link::ScriptSource;
}

} // namespace

// Replaces the whole set: a member left empty in the new set is no longer available, even if it
// was installed before.
void PaletteView::setStencilCommands(StencilCommands commands) { stencilCommands() = std::move(commands); }

PaletteView::PaletteView(const QRectF& frame, QWidget* parent) : MorvaneView(frame, parent)
{
    // The tile shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Link feedback follows the pointer without a button held.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

PaletteView::~PaletteView()
{
    // A view destroyed while the pointer rests on a link still has its cursor pushed; without this
    // pop the hand would stay after the view is gone.
    if (m_cursorSet)
        Cursor::pop();
}

bool PaletteView::allowCachingForGraphic(Graphic* graphic) const
{
    Q_UNUSED(graphic);
    return false;
}

QColor PaletteView::selectionHighlightColor() const { return kSelectionHighlightColor; }

Cursor PaletteView::paletteLinkCursor() { return Cursor::pointingHandCursor(); }

GraphDocument* PaletteView::stencilDocument() const
{
    KMModel* model = graphModel();
    return model ? model->document() : nullptr;
}

// ---- Sizing ---------------------------------------------------------------------------------

QSizeF PaletteView::contentSize() const
{
    KMModel* model = graphModel();
    if (!model)
        return QSizeF(0, 0);
    QList<Graphic*> shown;
    for (const Ref<Graphic>& graphic : model->graphics())
        shown.append(graphic.get());
    const QRectF r = KMModel::frameForGraphics(shown);
    // A margin left of the content is repeated on the right; content left of the origin is cut.
    const auto extent = [](qreal origin, qreal length) { return origin > 0 ? length + 2 * origin : length + origin; };
    // With x = 20 and width 100 the result is 140, the margin of 20 on both sides. With x = -10
    // and width 100 it is 90, because the 10 units left of the origin are not shown.
    return QSizeF(extent(r.x(), r.width()), extent(r.y(), r.height()));
}

qreal PaletteView::heightForWidth(qreal width) const
{
    const QSizeF content = contentSize();
    // The minimum is applied before scaling, so the answer itself can be lower: content of 300 by
    // 100 at width 150 counts as 150 high and gives 75.
    const qreal h = std::max(content.height(), kMinimumContentHeight);
    // Content is never enlarged to fill a wider tile. The test for zero width also covers an empty
    // canvas and keeps the division below from dividing by zero.
    if (width >= content.width() || content.width() <= 0)
        return std::ceil(h);
    return std::ceil(width / content.width() * h);
}

void PaletteView::updateSize()
{
    const QSizeF frame = QSizeF(size());
    const QSizeF content = contentSize();
    QSizeF shown = frame;
    if ((content.width() > frame.width() || content.height() > frame.height()) && frame.width() > 0
        && frame.height() > 0) {
        // Compares the two width-to-height ratios by cross-multiplying. A 100 by 100 frame with
        // 200 by 150 content gives 20000 > 15000, so the width decides: 200 by 200 units are
        // shown, at scale 0.5. With 150 by 300 content the height decides, and 300 by 300 units
        // are shown.
        if (frame.height() * content.width() > frame.width() * content.height())
            shown = QSizeF(content.width(), frame.height() * content.width() / frame.width());
        else
            shown = QSizeF(frame.width() * content.height() / frame.height(), content.height());
    }
    if (shown == m_boundsSize)
        return;
    m_boundsSize = shown;
    if (shown.width() > 0)
        setBoundsScale(frame.width() / shown.width());
    setNeedsDisplay();
}

void PaletteView::resizeEvent(QResizeEvent* event)
{
    MorvaneView::resizeEvent(event);
    updateSize();
}

// ---- Filtered hit testing ---------------------------------------------------------------------

const KMFilteredGraphicsSource* PaletteView::filterSource() const
{
    // Asked on each use instead of being stored, so a view moved to another parent follows that
    // parent's filter. Without a parent the cast of null gives null, which callers take as "no
    // filter".
    return dynamic_cast<const KMFilteredGraphicsSource*>(parentWidget());
}

Graphic* PaletteView::graphicUnderPoint(QPointF point, unsigned options) const
{
    Graphic* graphic = MorvaneView::graphicUnderPoint(point, options);
    const KMFilteredGraphicsSource* filter = filterSource();
    // Only the one graphic the base search returned is judged: when the filter leaves it out, the
    // answer is null and not a matching graphic beneath it.
    if (graphic && filter && !filter->filteredGraphics().contains(graphic))
        return nullptr;
    return graphic;
}

namespace {

QSet<Graphic*> intersectedWithFilter(QSet<Graphic*> set, const KMFilteredGraphicsSource* filter)
{
    // No filter and an empty filter differ: null leaves the set as it is, while a filter that lets
    // nothing through empties it.
    if (!filter)
        return set;
    const QList<Graphic*> allowed = filter->filteredGraphics();
    return set.intersect(QSet<Graphic*>(allowed.cbegin(), allowed.cend()));
}

} // namespace

QSet<Graphic*> PaletteView::graphicsEnclosedByRect(const QRectF& rect) const
{
    return intersectedWithFilter(MorvaneView::graphicsEnclosedByRect(rect), filterSource());
}

QSet<Graphic*> PaletteView::graphicsIntersectingRect(const QRectF& rect) const
{
    return intersectedWithFilter(MorvaneView::graphicsIntersectingRect(rect), filterSource());
}

// ---- Events ---------------------------------------------------------------------------------

void PaletteView::mousePressEvent(QMouseEvent* event)
{
    // The source lives while the press is handled: the drag and the rubber band take their
    // events from it.
    QtEventSource source(this);
    const std::optional<Event> converted = source.eventFromQtEvent(this, event);
    // This return comes before m_eventSource is touched, so an event that cannot be converted
    // leaves the current source in place.
    if (!converted)
        return MorvaneView::mousePressEvent(event);
    // The previous source is kept and put back below, which covers a press handled inside another
    // one. It must be restored before this method ends, since m_eventSource would otherwise point
    // at the local source after its lifetime. Events other than left and right presses fall
    // through without effect.
    EventSource* outer = std::exchange(m_eventSource, &source);
    if (converted->type == EventType::LeftMouseDown)
        mouseDown(*converted);
    else if (converted->type == EventType::RightMouseDown)
        rightMouseDown(*converted);
    m_eventSource = outer;
}

void PaletteView::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with a button held belong to the base class; only hovering looks for links.
    if (event->buttons() != Qt::NoButton)
        return MorvaneView::mouseMoveEvent(event);
    mouseMoved(Event::mouse(EventType::MouseMoved, event->position(),
                            QtEventSource::modifierFlagsFromQt(event->modifiers()), 0));
}

void PaletteView::focusOutEvent(QFocusEvent* event)
{
    MorvaneView::focusOutEvent(event);
    // The window going to the back or a menu popping up keep the focus where it is.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        resignFirstResponder();
}

bool PaletteView::resignFirstResponder()
{
    // Clears the selection whoever calls it, and always agrees to give up the focus. focusOutEvent
    // calls it only for focus changes that really leave this view.
    if (KMSelection* sel = selection())
        sel->clearSelection();
    return true;
}

void PaletteView::mouseDown(const Event& event)
{
    QWidget* parent = parentWidget();
    // The view reacts only when it is nested at least two widgets deep; otherwise a press does
    // nothing, not even take the focus.
    if (!parent || !parent->parentWidget())
        return;
    // Focusing the view ends text editing elsewhere in the window.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // With the brush or the stamp in hand, a click takes the graphic's style or a copy of it.
    if (KMTool* tool = stencilPickUpTool()) {
        // stencilPickUpTool returns only these two kinds of tool, which is what makes the static
        // cast in the other branch valid.
        if (auto* brush = dynamic_cast<KMStyleTool*>(tool))
            brush->pickUpFromStencil(event, this);
        else
            static_cast<KMStampTool*>(tool)->pickUpFromStencil(event, this);
        return;
    }
    // Tested after the tools, so a Control-click with the brush or the stamp in hand picks up from
    // the stencil and opens no menu.
    if (event.has(ModifierFlag::Control)) {
        popupContextMenu(event);
        return;
    }
    KMSelection* sel = selection();
    const bool extend = event.has(ModifierFlag::Shift) || event.has(ModifierFlag::Command);
    // The default options include locked graphics. They have to be found here, because links are
    // followed from locked graphics further down.
    Graphic* hit = graphicUnderPoint(canvasPoint(event));
    if (hit && !extend && sel) {
        if (!hit->isLocked()) {
            const bool selected = sel->graphicIsSelected(hit);
            // Pressing a graphic that is already selected takes the whole selection along, in its
            // order; pressing an unselected one takes that graphic alone.
            const QList<Graphic*> toDrag = selected ? sel->orderedSelectedGraphics() : QList<Graphic*>{hit};
            const bool dragged = dragGraphics(toDrag, event);
            // The selection survives only a real drag of a selected graphic. With A, B and C
            // selected, dragging B carries all three and leaves them selected, while a plain click
            // on B leaves B alone selected. Dragging an unselected graphic selects it afterwards.
            // The selection is asked again here because the drag ran in between.
            if (!(dragged && sel->graphicIsSelected(hit)))
                sel->clearAndSelectGraphic(hit);
            return;
        }
        // A locked graphic is neither dragged nor selected. If it has a link, that is followed; if
        // not, the press goes on to the rubber band as if it had hit empty canvas.
        sel->clearSelection();
        if (hit->link()) {
            followLinkOfGraphic(hit);
            return;
        }
    } else if (!hit && !extend && sel) {
        sel->clearSelection();
    }
    // Also reached with Shift or Command held, even over a graphic. In that case nothing above has
    // cleared the selection, so the band starts with the old one in place.
    rubberbandSelectWithEvent(event);
}

bool PaletteView::actionNeedsLeave(const Graphic* graphic) const
{
    const Link* link = graphic ? graphic->link() : nullptr;
    // Scripts always ask on their own.
    if (!link || !leavesStencil(link) || isScript(link))
        return false;
    // The checks below run from the surest source to the weakest: the document's own stencil
    // reference, then its file. Each return of false lets the action run without a question.
    GraphDocument* document = stencilDocument();
    if (!document)
        return false;
    if (auto* reference = dynamic_cast<KMStencilReference*>(document->stencilReference()))
        return !KMStencilManager::defaultManager().isResourceInstalled(reference);
    const QUrl file = document->fileURL();
    // A stencil being made here, never saved, is the user's own.
    if (!file.isLocalFile())
        return false;
    // A document without a stencil reference gets a temporary one made from its path, because the
    // manager answers only for references. Files inside the application's resources are settled
    // before the manager is asked.
    const Ref<KMStencilReference> probe(new KMStencilReference(file.toLocalFile(), QString(), false));
    const QString resources = ResourceReference::applicationResourcePath();
    if (!resources.isEmpty() && KMResourceItem::isPathInsideFolder(file.toLocalFile(), resources))
        return false;
    return !KMStencilManager::defaultManager().isResourceInstalled(probe.get());
}

void PaletteView::followLinkOfGraphic(Graphic* graphic)
{
    Link* link = graphic->link();
    if (!link)
        return;
    // Holds the link through the question and the action, either of which may lead to the
    // graphic's link being replaced while it is still in use here.
    const Ref<Link> keep(link);
    if (actionNeedsLeave(graphic)) {
        const QString subject =
            KMLocalizedString(QStringLiteral("An action of a stencil from outside your stencil library: %1"))
                .arg(link->displayString());
        // Whether the user refuses or the action runs, the highlight and hand cursor are dropped;
        // the next hover over the link sets them again.
        if (!Workspace::sharedWorkspace().confirm(subject)) {
            clearTargetGraphic();
            return;
        }
    }
    link->followLinkForGraphic(graphic, nullptr);
    clearTargetGraphic();
}

void PaletteView::clearTargetGraphic()
{
    // The area is marked for redrawing before the reference is dropped, because the bounds come
    // from the graphic. The reference is weak and may already be null, so the cursor is handled
    // separately below.
    if (Graphic* target = m_targetGraphic.get())
        setNeedsDisplayInRect(target->drawingBounds());
    m_targetGraphic = nullptr;
    if (m_cursorSet) {
        Cursor::pop();
        m_cursorSet = false;
    }
}

void PaletteView::mouseMoved(const Event& event)
{
    const QPointF point = canvasPoint(event);
    Graphic* candidate = nullptr;
    if (visibleRect().contains(point)) {
        const qreal padding = hitPadding();
        // The first match in list order wins. Only locked graphics with a link count, the same
        // ones mouseDown follows, so the hand cursor does not appear over graphics that a click
        // would drag.
        for (const Ref<Graphic>& graphic : graphics())
            if (graphic->isLocked() && graphic->link() && graphic->isHitByPoint(point, padding)) {
                candidate = graphic.get();
                break;
            }
    }
    if (!candidate) {
        clearTargetGraphic();
        return;
    }
    // Redrawing is asked for only when the target changes: once for the old graphic, to remove its
    // highlight, and once for the new one. Moving about within one link costs no redraw.
    if (candidate != m_targetGraphic.get()) {
        if (Graphic* previous = m_targetGraphic.get())
            setNeedsDisplayInRect(previous->drawingBounds());
        setNeedsDisplayInRect(candidate->drawingBounds());
        m_targetGraphic = candidate;
        setTargetHighlightMode(kLinkTargetHighlightMode);
    }
    // Going straight from one link to another keeps the cursor already pushed; a second push would
    // need a second pop, and clearTargetGraphic makes just one.
    if (!m_cursorSet) {
        paletteLinkCursor().push();
        m_cursorSet = true;
    }
}

// ---- Context menu ---------------------------------------------------------------------------

std::unique_ptr<QMenu> PaletteView::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>();
    GraphDocument* document = stencilDocument();
    bool internal = false;
    if (document) {
        if (ResourceReference* reference = document->stencilReference())
            internal = reference->isInternal();
        const QString resources = ResourceReference::applicationResourcePath();
        // Covers documents whose reference is missing or does not call itself internal but whose
        // file lies among the application's resources.
        if (!internal && !resources.isEmpty() && document->fileURL().isLocalFile())
            internal = KMResourceItem::isPathInsideFolder(document->fileURL().toLocalFile(), resources);
    }
    // Built-in stencils are offered as a copy to edit; others are edited directly. The view is
    // passed as the actions' context, so they are disconnected if it is destroyed.
    if (internal)
        menu->addAction(KMLocalizedString(QStringLiteral("Copy and Edit Stencil")), this, [this] { copyStencil(); });
    else
        menu->addAction(KMLocalizedString(QStringLiteral("Edit Stencil")), this, [this] { editStencil(); });
    menu->addAction(KMLocalizedString(QStringLiteral("New Stencil")), this, [this] { newStencil(); });
    return menu;
}

void PaletteView::popupContextMenu(const Event& event)
{
    const std::unique_ptr<QMenu> menu = makeContextMenu();
    // Blocks until the menu closes. A chosen command runs before this returns, while the menu
    // still exists.
    menu->exec(mapToGlobal(event.locationInView.toPoint()));
}

void PaletteView::copyStencil()
{
    GraphDocument* document = stencilDocument();
    // Calling an empty std::function throws, so each command is tested before use. This one passes
    // on the file's address, whereas editStencil hands over the open document itself.
    if (document && stencilCommands().copyAndEditPalette)
        stencilCommands().copyAndEditPalette(document->fileURL());
}

void PaletteView::editStencil()
{
    GraphDocument* document = stencilDocument();
    if (document && stencilCommands().editResourceReference)
        stencilCommands().editResourceReference(document);
}

void PaletteView::newStencil()
{
    if (stencilCommands().newPalette)
        stencilCommands().newPalette();
}

// ---- Drawing --------------------------------------------------------------------------------

void PaletteView::selectionDidChange(const Notification& notification)
{
    MorvaneView::selectionDidChange(notification);
    // Posted after the base class has dealt with the change, with this view as the object so that
    // observers can tell which canvas it concerns.
    NotificationCenter::defaultCenter().postNotificationName(StencilSelectionDidChangeNotification, this);
}

void PaletteView::drawRect(const QRectF& rect)
{
    drawGraphics(rect);
    // Drawn last so the highlights lie over the graphics. shouldDrawSelectionHighlights answers
    // false to the base class, which leaves them to this step.
    drawSelection(rect);
}

void PaletteView::drawGraphics(const QRectF& rect)
{
    KMModel* model = graphModel();
    if (!model)
        return;
    // Must be matched by endAntialiasShift, which is why the check for a missing model comes
    // before it.
    performAntialiasShift();
    // Text variables show this canvas's values.
    for (const Ref<Graphic>& graphic : model->allGraphics())
        graphic->updateDisplayContentsForModel(model);
    // Follows the update of the text variables, so that the caches are not prepared from the
    // contents of an earlier pass.
    prepareCachesInRect(rect, true);
    drawModel(model, rect);
    endAntialiasShift();
}

void PaletteView::drawSelection(const QRectF& rect)
{
    Q_UNUSED(rect);
    KMHighlightCacheManager& highlights = KMHighlightCacheManager::sharedHighlightCacheManager();
    for (Graphic* graphic : selectedGraphics())
        highlights.drawHighlightForGraphic(graphic, this);
}

void PaletteView::drawModel(KMModel* model, const QRectF& rect)
{
    QPainter* p = painter();
    if (!model || !p)
        return;
    const KMFilteredGraphicsSource* filter = filterSource();
    QSet<Graphic*> allowed;
    if (filter) {
        const QList<Graphic*> list = filter->filteredGraphics();
        // Turned into a set once per pass, so that the test made for each graphic below is a hash
        // lookup and not a search through the list.
        allowed = QSet<Graphic*>(list.cbegin(), list.cend());
    }
    const QList<Ref<KMLayer>> layers = model->combinedLayers();
    // Walked from last to first, so the first layer in the list is painted last and ends up on
    // top.
    for (auto layerIt = layers.crbegin(); layerIt != layers.crend(); ++layerIt) {
        KMLayer* layer = layerIt->get();
        if (!layer->isVisible())
            continue;
        const QList<Ref<Graphic>> run = layer->graphics();
        QList<Graphic*> shown;
        QList<Graphic*> faint;
        shown.reserve(run.size());
        // Without a filter everything goes to shown. Both lists keep the layer's order, but the
        // faint graphics are painted first and so lie beneath the matching ones of the same layer.
        for (const Ref<Graphic>& graphic : run)
            (!filter || allowed.contains(graphic.get()) ? shown : faint).append(graphic.get());
        KMModel* layerModel = layer->model();
        const bool master = layerModel && layerModel->isMasterModel() && layerModel != model;
        UndoManager* undo = master ? model->undoManager() : nullptr;
        // Setting display text for this canvas and back again is part of drawing and must not
        // become an undoable step. The matching call closes the loop body, so an early exit added
        // in between would leave undo registration switched off.
        if (undo)
            undo->disableUndoRegistration();
        if (master)
            for (Graphic* graphic : shown)
                graphic->updateDisplayContentsForModel(model);
        if (!faint.isEmpty()) {
            // The non-matches as one faint layer: overlapping ones do not add up.
            const QTransform toDevice = p->worldTransform();
            // The dirty rectangle lies within the view: the layer is never larger than the view.
            const QRect deviceRect = toDevice.mapRect(rect).toAlignedRect();
            if (!deviceRect.isEmpty()) {
                const qreal dpr = p->device()->devicePixelRatioF();
                // The image is sized in physical pixels: an area of 100 by 50 at a pixel ratio of
                // 2 gives 200 by 100. Setting the ratio on the image lets the painter go on using
                // logical units.
                QImage layerImage((QSizeF(deviceRect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
                layerImage.setDevicePixelRatio(dpr);
                layerImage.fill(Qt::transparent);
                QPainter layerPainter(&layerImage);
                layerPainter.setRenderHints(p->renderHints());
                // Moves the dirty area's corner to the image's origin: an area starting at (30,
                // 40) is shifted by (-30, -40), and the finished image is placed back at (30, 40).
                layerPainter.setTransform(toDevice * QTransform::fromTranslate(-deviceRect.x(), -deviceRect.y()));
                // The drawing calls take their target from the view's current painter, so the
                // layer's painter stands in for it here. The outer one has to be back before the
                // image painter ends.
                QPainter* outer = exchangePainter(&layerPainter);
                drawShadows(faint, rect, {0, faint.size()});
                drawGraphics(faint, rect, {0, faint.size()});
                exchangePainter(outer);
                layerPainter.end();
                p->save();
                // The image already contains the view's transform; leaving it on the painter would
                // apply it twice.
                p->resetTransform();
                // Applied once to the finished image: two overlapping opaque graphics stay at 0.1
                // where they cross, while fading each on its own would give 1 - 0.9 * 0.9 = 0.19.
                p->setOpacity(kNonMatchAlpha);
                p->drawImage(deviceRect.topLeft(), layerImage);
                p->restore();
            }
        }
        drawShadows(shown, rect, {0, shown.size()});
        drawGraphics(shown, rect, {0, shown.size()});
        // Undoes the update made for this canvas above, as a master layer's graphics belong to
        // another model.
        if (master)
            for (Graphic* graphic : shown)
                graphic->updateDisplayContents();
        if (undo)
            undo->enableUndoRegistration();
    }
}

void PaletteView::drawGraphicWithAdornments(Graphic* graphic)
{
    MorvaneView::drawGraphicWithAdornments(graphic);
    // Null once the graphic is gone, as the reference is weak. The base class has drawn by now, so
    // the additions below lie over the graphic.
    Graphic* target = m_targetGraphic.get();
    if (target && graphic == target) {
        if (auto* solid = dynamic_cast<SolidGraphic*>(target))
            solid->drawTargetHighlightInView(this, 0, targetHighlightMode(), highlightThrob());
        else if (auto* line = dynamic_cast<LineGraphic*>(target))
            line->drawTargetHighlightInView(this);
    }
    if (areMagnetsVisible()) {
        if (auto* magnetic = dynamic_cast<KMMagneticGraphic*>(graphic))
            magnetic->drawMagnetsInView(this);
        else if (auto* line = dynamic_cast<LineGraphic*>(graphic))
            line->drawMagnetsInView(this);
    }
    // The badge of a link shows while the pointer rests on it.
    if (target && graphic == target && !areLinksVisible())
        target->drawLinkInView(this, false);
}

// Takes in the whole bounds and not just a dirty rectangle, outside any drawing pass.
void PaletteView::forceGraphicCaching() { prepareCachesInRect(bounds(), false); }
